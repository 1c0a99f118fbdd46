#pragma once

#include "platform/db/Database.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QVariant>

#include <functional>

#include <utility>

class Station;

// A run-time error as a handler reports it: number, description, source.
struct ErreurExecution {
    long long numero = 0;
    QString description;
    QString source;
};

// The message zone of the main window and the trace file Traces/TracUlmix.txt.
// Every operator-visible line of the station goes through AfficheMessage or
// AfficheMessageSuite; while the box Chk_MemoTraceFichier is ticked it also reaches the file.
class Traces {
public:
    explicit Traces(Station& station);
    ~Traces();
    Traces(const Traces&) = delete;
    Traces& operator=(const Traces&) = delete;

    // One complete line; "clear" in any letter case empties the zone instead.
    void AfficheMessage(const QVariant& msg, const QString& tag = QString());
    // A line left open: the next message of the same tag continues it.
    void AfficheMessageSuite(const QVariant& msg, const QString& tag = QString());

    // The time of day "hh:mm:ss.t", with withDate preceded by "dd-mm-yyyy ".
    static QString Horodatage(bool withDate = false);
    // The same for a given moment; secondsCounter is the seconds-since-midnight counter the
    // tenths are read from (a second reading of the clock, as the original did).
    static QString HorodatageAt(const QDateTime& now, float secondsCounter, bool withDate);

    // The millisecond clock of the station (64-bit, monotonic).
    double Chrono() const;
    // Waits at least ms milliseconds while processing window events (at least one round).
    void Attente(float ms);
    // The same, but a stop the operator asks for meanwhile (the cancel or the emergency key)
    // ends it at the next round: false then. The pauses of a carriage sequence, so that its
    // stop leaves at once instead of after the pause.
    bool AttenteSaufArret(float ms);
    // Processes window events until the clock passes fin (at least one round), unless
    // interrompt says so after a round: false then.
    bool AttenteJusquA(double fin, const std::function<bool()>& interrompt);

    // Reports the run-time error a handler is processing, between lines of '#'.
    void TraceErreurExecution(const QString& procedure, const QString& detail,
                              const ErreurExecution& erreur);
    // The same for a failed database statement (nothing when it did not fail), with the
    // engine's number and text; true when it failed, for "if (TraceErreurBase(...)) return".
    bool TraceErreurBase(const QString& procedure, const platform::DbError& erreur);

    // Opens (with rotation) or closes the trace file; run whenever Chk_MemoTraceFichier
    // changes state, by the operator or by code.
    void BasculeTrace(bool on);
    [[nodiscard]] bool TraceOuverte() const { return trace_.isOpen(); }
    QString CheminTrace() const;

    // The option box that sends the zone's lines to the trace file too (its name as the
    // window's control tables take it, and as the options model keys it).
    static constexpr const char* NomCaseMemoTrace = "Chk_MemoTraceFichier";
    static inline const QString CaseMemoTrace = QString::fromLatin1(NomCaseMemoTrace);

    // Line state of the zone (the start-up sets it).
    bool LigneMessageTerminee = true;
    QString EtiquetteDernierMessage;
    QString DernierMessageTrace;

    // Size above which the trace file is moved to an old file, and the zone limit.
    static constexpr qint64 TailleMaxTrace = 2000000;
    static constexpr int TailleMaxZone = 50000;
    static constexpr int NbFichiersOld = 19;
    // Name of the n-th old trace file (number on three digits), under Traces/ once rotated.
    static QString NomTraceAncienne(int n);

private:
    [[nodiscard]] bool traceOn() const;
    void writeTrace(const QString& text);
    void processEvents();
    static QString prefixOf(const QString& tag);

    Station& station_;
    QFile trace_;
    // The zone's last whole line as this object wrote it (prefix and CR LF included).
    QString DerniereLigneZone;
};

// How one module shows its lines on the message zone: Message(texte) is one complete line
// with the module's tag, Message(texte, tag) one with another tag, Suite a line left open;
// with Heure::Avant every line begins with the time of day (Traces::Horodatage).
class AfficheurMessages {
public:
    enum class Heure { Sans, Avant };
    AfficheurMessages(Traces& traces, QString tag, Heure heure = Heure::Sans)
        : traces_(traces), tag_(std::move(tag)), heure_(heure)
    {
    }

    void operator()(const QString& texte) const { operator()(texte, tag_); }
    void operator()(const QString& texte, const QString& tag) const;
    void Suite(const QString& texte) const;

private:
    [[nodiscard]] QString ligne(const QString& texte) const;

    Traces& traces_;
    QString tag_;
    Heure heure_;
};
