#pragma once

#include "platform/db/Database.h"

#include <QDateTime>
#include <QIODevice>
#include <QString>
#include <QVariant>

#include <utility>

class Station;

// Line end of the text list window and of the station's text files.
inline QString CrLf() { return QStringLiteral("\r\n"); }
// A line of the station's text files (reports, inventory): UTF-8, then CR LF.
void EcritLigne(QIODevice& fichier, const QString& ligne);

// How a chute code names its cabinet: by the first character of Meuble (a blank when it is
// empty), as the station's codes are made, or by the whole of Meuble, as the machine names it.
enum class MeublePosit { Initiale, NomEntier };
// SQL expression of the chute code "Posit" of a posauto row (alias a): the cabinet, then Rail
// and Colonne on two digits, with separateur between the three parts when it is given. Empty
// values count as empty text, so the code never turns Null.
QString PositSql(const QString& a, MeublePosit meuble = MeublePosit::Initiale, QChar separateur = QChar());

// The result text of a failing statement in a sequence of family letter famille: its code
// 98 and the engine's number and text.
QString TexteErreurBase(const platform::DbError& e, const QString& famille);
// The failing statement such a result reports, read back from a step that answers in text
// only; no failure (ok) for any other result. Only the result itself is read, never a text
// wrapped around it.
platform::DbError ErreurBaseDuTexte(const QString& resultat);

// Column key of a box: Lieu & "-" & PosX, Null read as empty text.
QString CleColonne(const QVariant& lieu, const QVariant& posX);

// A whole number read with the Null-or-blank-as-0 rule.
qint32 Entier(const QVariant& v);

// "dd/MM/yyyy HH:mm:ss", as the lists show a moment.
QString TexteDateHeure(const QDateTime& moment);
// A date stored in the base ("YYYY-MM-DD HH:MM:SS" or "YYYY-MM-DD") in the lists' form;
// any other text comes back as it is.
QString TexteDateBase(const QVariant& v);
// A moment stored in the base ("YYYY-MM-DD", then " HH:MM:SS" or "THH:MM:SS") as a day and
// the seconds into it, read without the time zone, which walks over many rows cannot afford.
// False for Null or any other text.
bool LitMomentBase(const QVariant& v, QDate& jour, qint32& secondes);
// The same moment in local time; invalid for Null or any other text.
QDateTime DateHeureBase(const QVariant& v);

// The last failing statement of a sequence, which stops it and is left for the caller to
// report, and the result text of the sequence's family letter that reports it.
class SuiviErreurBase {
public:
    platform::DbError DerniereErreur;

protected:
    explicit SuiviErreurBase(QString famille = QString()) : famille_(std::move(famille)) {}

    // Keeps a failure for the caller; true when e is one.
    [[nodiscard]] bool Echec(const platform::DbError& e);
    // Keeps e and gives the result that reports it: TexteErreurBase of the sequence's family,
    // or of another family letter.
    QString ResultatEchec(const platform::DbError& e) { return ResultatEchec(e, famille_); }
    QString ResultatEchec(const platform::DbError& e, const QString& famille);

private:
    QString famille_;
};

// What the stock operations share: the station, and the last failing statement, which stops
// the operation and is left for the caller to report (these operations have no error
// handling of their own).
class OperationsStock : public SuiviErreurBase {
public:
    // Lets the window's buttons (cancel among them) run between two rows.
    static void TraiteEvenements();

    // Long functions do not start while a gripper function runs: says so and gives true.
    [[nodiscard]] bool RefuseSiFonctionGripper();

protected:
    // famille: the family letter of the operation's results, for ResultatEchec.
    explicit OperationsStock(Station& station, QString famille = QString())
        : SuiviErreurBase(std::move(famille)), station_(station)
    {
    }

    // A step's answer wrapped into the call's result keeps the step's failed statement, so
    // that the caller knows a database error from a device one.
    QString Enveloppe(const QString& resultat, const platform::DbError& e);

    // Appends a line (and its CR LF) to the text list window.
    void AjouteListe(const QString& ligne);

    Station& station_;
};
