/*
 * Sends the station's lines to the operator's message zone and, while the trace option is ticked,
 * to a file as well. A line may come whole or in pieces; LigneMessageTerminee and
 * EtiquetteDernierMessage remember how the last one ended, and so decide whether the next
 * continues it or starts afresh. Showing a line also processes window events, so handlers may run,
 * and write, before the call returns. The waits keep events flowing on the real or the virtual
 * clock. BasculeTrace opens, rotates and closes the file.
 */
#include "station/core/Traces.h"

#include "platform/settings/SettingsStore.h"
#include "station/core/Evenements.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kCycleMarker = QStringLiteral("---  cycle auto  ---");

bool MarqueurCycle(const QString& texte)
{
    return texte.contains(kCycleMarker);
}

} // namespace

Traces::Traces(Station& station) : station_(station) {}

// Closes the file without the FERMETURE line, which only BasculeTrace(false) writes.
Traces::~Traces()
{
    if (trace_.isOpen())
        trace_.close();
}

// The result is two characters long for any tag: "GRIP" gives "G ", an empty tag gives two spaces.
// AfficheMessage relies on that width when it compares the start of the previous line with the
// prefix.
QString Traces::prefixOf(const QString& tag)
{
    return (tag + QLatin1Char(' ')).left(1) + QLatin1Char(' ');
}

// Read again at each message, so a change of the option counts from the next line on. It says
// nothing about the file being open; writeTrace checks that itself.
bool Traces::traceOn() const
{
    return station_.Options().Value(CaseMemoTrace);
}

QString Traces::NomTraceAncienne(int n)
{
    return QStringLiteral("TracUlmix%1.old").arg(n, 3, 10, QLatin1Char('0'));
}

QString Traces::CheminTrace() const
{
    return PathInBase(station_.RepertoireBase, QStringLiteral("Traces/TracUlmix.txt"));
}

// Does nothing while the file is closed, so callers need not test it, even in the middle of a
// rotation. The flush after each write hands the text to the system at once, so that a crash of
// the program does not lose the last lines.
void Traces::writeTrace(const QString& text)
{
    if (!trace_.isOpen())
        return;
    trace_.write(text.toUtf8());
    trace_.flush();
}

void Traces::processEvents()
{
    Evenements::Traite();
}

void Traces::AfficheMessage(const QVariant& msgValue, const QString& tag)
{
    const QString msg = msgValue.toString();
    OperatorInterface& op = station_.Operator();
    const bool on = traceOn();

    // Another tag may not continue an open line: the line is ended first, in the zone and in the
    // file alike.
    if (tag != EtiquetteDernierMessage && !LigneMessageTerminee) {
        op.AppendMessageZone(kCrLf);
        if (on)
            writeTrace(kCrLf);
    }

    QString prefix = prefixOf(tag);
    // The zone is emptied but the file only gets a line saying so. EtiquetteDernierMessage keeps
    // its value and no events are processed on this path.
    if (msg.toUpper() == QLatin1String("CLEAR")) {
        if (on)
            writeTrace(prefix + Horodatage(false) + QStringLiteral(" Clear zone message") + kCrLf);
        op.SetMessageZoneText(QString());
        LigneMessageTerminee = true;
        return;
    }

    // The piece that opened the line already carries the prefix. "pos " sent by
    // AfficheMessageSuite and then "ok" sent here with the same tag "G" give the single line "G
    // pos ok".
    if (tag == EtiquetteDernierMessage && !LigneMessageTerminee)
        prefix.clear();

    if (on) {
        // A run of cycle markers reaches the file once; the zone shows them all.
        if (!(msg.contains(kCycleMarker) && DernierMessageTrace.contains(kCycleMarker)))
            writeTrace(prefix + msg + kCrLf);
        DernierMessageTrace = msg;
    }

    // The idle pass's marker takes the place of the one just above it, its time updated: the
    // zone keeps the last work done in sight.
    const QString ligne = prefix + msg + kCrLf;
    // The zone must still end with the remembered line, because a clear, the size limit or an open
    // piece may have changed it since. A marker of another prefix is appended, not replaced.
    if (LigneMessageTerminee && MarqueurCycle(msg) && MarqueurCycle(DerniereLigneZone) &&
        DerniereLigneZone.left(2) == prefix && op.MessageZoneText().endsWith(DerniereLigneZone))
        op.ReplaceLastMessageLine(ligne);
    else
        op.AppendMessageZone(ligne);
    DerniereLigneZone = ligne;
    // Above 50000 characters the whole zone gives way to "....", the line just added included; the
    // next marker then finds no line to replace and is appended.
    if (op.MessageZoneText().size() > TailleMaxZone)
        op.SetMessageZoneText(QStringLiteral("....") + kCrLf);

    // State first: the events processed below may write messages themselves.
    LigneMessageTerminee = true;
    EtiquetteDernierMessage = tag;
    processEvents();
}

// Writes the piece without CR LF and leaves the line open. The word "clear" has no special effect
// here and the zone limit is not checked; that waits for the next AfficheMessage.
void Traces::AfficheMessageSuite(const QVariant& msgValue, const QString& tag)
{
    const QString msg = msgValue.toString();
    OperatorInterface& op = station_.Operator();
    const bool on = traceOn();

    QString prefix = prefixOf(tag);
    // Three cases: the same tag goes on with the open line without a prefix, another tag ends that
    // line first, and after a finished line the piece simply starts a new one with its prefix.
    if (tag == EtiquetteDernierMessage && !LigneMessageTerminee) {
        prefix.clear();
    } else if (!LigneMessageTerminee) {
        op.AppendMessageZone(kCrLf);
        if (on)
            writeTrace(kCrLf);
    }
    if (on)
        writeTrace(prefix + msg);
    op.AppendMessageZone(prefix + msg);

    LigneMessageTerminee = false;
    EtiquetteDernierMessage = tag;
    processEvents();
}

QString Traces::Horodatage(bool withDate)
{
    const QDateTime now = QDateTime::currentDateTime();
    // The tenths come from a second reading, in hundredths, as a single-precision count.
    const int ms = QTime::currentTime().msecsSinceStartOfDay();
    // The integer division drops the last digit: 43200567 ms becomes 4320056, then 43200.56 s. The
    // largest count of a day, 8639999, still fits a float exactly before the division.
    const float counter = static_cast<float>(ms / 10) / 100.0f;
    return HorodatageAt(now, counter, withDate);
}

QString Traces::HorodatageAt(const QDateTime& now, float secondsCounter, bool withDate)
{
    QString out = now.toString(QStringLiteral("HH:mm:ss"));
    if (withDate)
        out = now.toString(QStringLiteral("dd-MM-yyyy")) + QLatin1Char(' ') + out;
    // Seven significant digits leave two decimals even late in the day. The first decimal is cut,
    // not rounded: "43200.56" adds ".5", and a whole "43200" has no point and adds ".0".
    const QString counter = QString::number(static_cast<double>(secondsCounter), 'g', 7);
    const qsizetype point = counter.indexOf(QLatin1Char('.'));
    if (point >= 0 && point + 1 < counter.size())
        out += QLatin1Char('.') + counter.mid(point + 1, 1);
    else
        out += QStringLiteral(".0");
    return out;
}

double Traces::Chrono() const
{
    return static_cast<double>(station_.Clock().nowMs());
}

// The deadline must be passed, not just reached, so the wait is never shorter than ms. From 1000
// with ms = 25, the virtual clock stops at 1030, after three rounds. Zero or a negative ms still
// gives one round of events.
void Traces::Attente(float ms)
{
    platform::Clock& clock = station_.Clock();
    const double start = std::nearbyint(Chrono());
    const double fin = start + static_cast<double>(ms);
    // Virtual time moves only when slept on: there the wait goes in rounds of 10 ms.
    if (dynamic_cast<platform::VirtualClock*>(&clock)) {
        do {
            processEvents();
            clock.sleepMs(10);
        } while (!(Chrono() > fin));
        return;
    }
    // On the real clock the wait sleeps in the event loop between events, each round up to
    // just past the deadline, which the clock alone decides.
    do {
        // The one millisecond added answers the strict test below: with exactly 4 ms left, a round
        // of 4 could end on the deadline and need another.
        const double reste = std::max(fin - Chrono(), 0.0);
        // When Attend returns false the round sleeps on the clock instead, so that the loop does
        // not spin.
        if (!Evenements::Attend(static_cast<int>(std::floor(reste)) + 1))
            clock.sleepMs(10);
    } while (!(Chrono() > fin));
}

// Takes note of both stop flags on entry and reacts only to one that was down then. A stop already
// pending when the pause begins does not shorten it.
bool Traces::AttenteSaufArret(float ms)
{
    const bool arret = station_.ArretDemande;
    const bool urgence = station_.ArretUrgenceDemande;
    const auto nouvelle = [&] {
        return (station_.ArretDemande && !arret) || (station_.ArretUrgenceDemande && !urgence);
    };
    return AttenteJusquA(std::nearbyint(Chrono()) + static_cast<double>(ms), nouvelle);
}

// The handlers run by Attente are what can change the condition, so it is tested after each round,
// and before the deadline: an interruption seen in the last round still returns false.
bool Traces::AttenteJusquA(double fin, const std::function<bool()>& interrompt)
{
    do {
        Attente(1); // one round
        if (interrompt())
            return false;
    } while (!(Chrono() > fin));
    return true;
}

// Four separate messages with an empty tag. Each one processes events, so lines written by
// handlers can appear between them.
void Traces::TraceErreurExecution(const QString& procedure, const QString& detail,
                                  const ErreurExecution& erreur)
{
    const QString line(56, QLatin1Char('#'));
    AfficheMessage(line, QString());
    AfficheMessage(Horodatage(false) + QStringLiteral(" Erreur d'execution dans: ") + procedure +
                       QStringLiteral(" [") + detail + QLatin1Char(']'),
                   QString());
    AfficheMessage(QStringLiteral("     numero ") + QString::number(erreur.numero) + QLatin1Char(' ') +
                       erreur.description + QStringLiteral(" (") + erreur.source + QLatin1Char(')'),
                   QString());
    AfficheMessage(line, QString());
}

void Traces::BasculeTrace(bool on)
{
    const QString date = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    if (!on) {
        if (trace_.isOpen()) {
            // Must come before the close, since writeTrace drops text once the file is closed.
            writeTrace(QStringLiteral("* ") + Horodatage(false) +
                       QStringLiteral(" -------------------- FERMETURE DE LA TRACE "
                                      "------------------------ le ") +
                       date + kCrLf);
            trace_.close();
        }
        LigneMessageTerminee = true;
        return;
    }
    if (trace_.isOpen()) { // already on: nothing to open again
        LigneMessageTerminee = true;
        return;
    }

    const QString path = CheminTrace();
    // Opening a file does not create its folder, so the folder is made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    trace_.setFileName(path);
    if (!trace_.open(QIODevice::Append)) {
        // The trace is a help, not a condition of work: say so and go on without it.
        const QString why = trace_.errorString();
        AfficheMessage(Horodatage(false) + QStringLiteral(" impossible d'ouvrir le fichier de trace ") +
                           path + QStringLiteral(" (") + why + QLatin1Char(')'),
                       QString());
        LigneMessageTerminee = true;
        return;
    }

    QString target;
    const qint64 size = trace_.size();
    if (size > TailleMaxTrace) {
        const QString counterText = platform::SettingsStore::GetSetting(
            kApplicationReglages, QStringLiteral("compteur"), QStringLiteral("NumDernFichOld"),
            QStringLiteral("0"));
        // Old files are numbered 1 to 19 in turn: a stored 0 gives 1, 18 gives 19, and 19 goes
        // back to 1, as does a negative number. Text that is no number reads as 0.
        int n = ArrondiEntier(counterText.trimmed().toDouble());
        n = (n + 1 < NbFichiersOld + 1 && n + 1 > 0) ? n + 1 : 1;
        // Not stored, the counter only makes the next rotation take this number again: the
        // trace itself is kept all the same.
        (void)platform::SettingsStore::SaveSetting(kApplicationReglages, QStringLiteral("compteur"),
                                                   QStringLiteral("NumDernFichOld"), QString::number(n));
        target = PathInBase(station_.RepertoireBase, QStringLiteral("Traces/") + NomTraceAncienne(n));
        // Sent while the full file is still open, so with the option ticked this line closes the
        // outgoing trace and names its successor.
        AfficheMessage(QStringLiteral("sauvegarde le fichier de trace trop gros (") +
                           QString::number(size) + QStringLiteral(") --> ") + target,
                       QString());
        trace_.close();
        // One rename puts the full trace in place of the old file: nothing is deleted before
        // the trace is safe under its new name, and a failed move leaves both files as they
        // were (the trace then goes on growing).
        const bool moved = std::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) == 0;
        // After a successful move WriteOnly starts an empty file under the usual name; after a
        // failed one Append is needed, as WriteOnly would wipe the trace still there.
        if (!trace_.open(moved ? QIODevice::WriteOnly : QIODevice::Append)) {
            AfficheMessage(Horodatage(false) + QStringLiteral(" impossible d'ouvrir le fichier de trace ") +
                               path,
                           QString());
            LigneMessageTerminee = true;
            return;
        }
        if (!moved)
            AfficheMessage(Horodatage(false) + QStringLiteral(" impossible de deplacer la trace vers ") +
                               target,
                           QString());
    }

    // An empty file is either the first trace or the one begun after a move. After a failed move
    // the size is not zero, so no old trace is announced wrongly.
    if (trace_.size() == 0) {
        if (!target.isEmpty())
            writeTrace(QStringLiteral("ancienne trace = ") + target + kCrLf);
        writeTrace(QStringLiteral("creation de la trace de ... à ") +
                   QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" le ") +
                   date + kCrLf);
    }
    // These lines go straight to the file and do not show in the zone.
    writeTrace(kCrLf);
    writeTrace(QStringLiteral("* ") + Horodatage(false) +
               QStringLiteral(" #################### OUVERTURE DE LA TRACE ######################## le ") +
               date + kCrLf);
    LigneMessageTerminee = true;
}

bool Traces::TraceErreurBase(const QString& procedure, const platform::DbError& erreur)
{
    if (erreur.ok())
        return false;
    TraceErreurExecution(procedure, QString(), ErreurExecution{erreur.number, erreur.text, QStringLiteral("BaseDAO")});
    return true;
}

// No space is put between the time and the text, so the text has to bring its own.
QString AfficheurMessages::ligne(const QString& texte) const
{
    return heure_ == Heure::Avant ? Traces::Horodatage() + texte : texte;
}

void AfficheurMessages::operator()(const QString& texte, const QString& tag) const
{
    traces_.AfficheMessage(ligne(texte), tag);
}

// Uses the module's tag alone, so that a later Message(texte) finds the same tag and finishes the
// line. With Heure::Avant each piece gets its own time, even in the middle of a line.
void AfficheurMessages::Suite(const QString& texte) const
{
    traces_.AfficheMessageSuite(ligne(texte), tag_);
}
