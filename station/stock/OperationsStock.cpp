/*
 * Holds what the stock operations share: the SQL text of a chute code, the reading of stored dates
 * and numbers, and the way a database failure travels. A failing statement is kept in
 * DerniereErreur by Echec or ResultatEchec, and may also be turned into a result text.
 * ErreurBaseDuTexte reads that text back, so a failure can cross steps that answer in text only.
 */
#include "station/stock/OperationsStock.h"

#include "station/core/Evenements.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"

QString PositSql(const QString& a, MeublePosit meuble, QChar separateur)
{
    const QString lien =
        separateur.isNull() ? QStringLiteral(" || ") : QStringLiteral(" || '") + separateur + QStringLiteral("' || ");
    // The blank added after Meuble gives an empty cabinet one character, so Rail and Colonne keep
    // their places in the code. The %1 marks stay until the final arg puts the alias in all of
    // them.
    const QString cabinet = meuble == MeublePosit::Initiale
                                ? QStringLiteral("substr(coalesce(%1.Meuble,'') || ' ', 1, 1)")
                                : QStringLiteral("coalesce(%1.Meuble,'')");
    // The last two characters of "00" and the number, written so that both engines read it
    // alike (a negative start counts from the end on one of them only).
    const auto deuxDerniers = [](const char* colonne) {
        // Starting at length + 1 leaves the last two characters: 7 gives "007" read from 2, so
        // "07"; 123 gives "00123" read from 4, so "23"; an empty value gives "00".
        const QString nombre = QStringLiteral("coalesce(CAST(%1.") + QLatin1String(colonne) + QStringLiteral(" AS TEXT),'')");
        return QStringLiteral("substr('00' || ") + nombre + QStringLiteral(", length(") + nombre + QStringLiteral(") + 1)");
    };
    return (QStringLiteral("(") + cabinet + lien + deuxDerniers("Rail") + lien + deuxDerniers("Colonne") +
            QLatin1Char(')'))
        .arg(a);
}

void EcritLigne(QIODevice& fichier, const QString& ligne)
{
    fichier.write((ligne + CrLf()).toUtf8());
}

// ErreurBaseDuTexte parses this exact wording, so the two must change together. Family "G", number
// 5 and text "locked" give "Err:G98-erreur base de données (5: locked)".
QString TexteErreurBase(const platform::DbError& e, const QString& famille)
{
    return QStringLiteral("Err:") + famille + QStringLiteral("98-erreur base de données (") + QString::number(e.number) +
           QStringLiteral(": ") + e.text + QLatin1Char(')');
}

platform::DbError ErreurBaseDuTexte(const QString& resultat)
{
    // "Err:" + one family letter + "98-erreur base de données (" + number + ": " + text + ")".
    static const QString milieu = QStringLiteral("98-erreur base de données (");
    // Position 5 is just after "Err:" and one letter, so a result with a longer or empty family is
    // not recognised.
    if (!resultat.startsWith(QLatin1String("Err:")) || resultat.mid(5, milieu.size()) != milieu ||
        !resultat.endsWith(QLatin1Char(')')))
        return {};
    const QString corps = resultat.mid(5 + milieu.size()).chopped(1);
    // The first ": " ends the number, so the engine's text may hold others: "5: disk: full" gives
    // 5 and "disk: full".
    const qsizetype deuxPoints = corps.indexOf(QLatin1String(": "));
    bool nombre = false;
    const int numero = corps.left(deuxPoints).toInt(&nombre);
    if (deuxPoints < 0 || !nombre || numero == 0)
        return {};
    return {numero, corps.mid(deuxPoints + 2)};
}

QString CleColonne(const QVariant& lieu, const QVariant& posX)
{
    return NzTexte(lieu) + QLatin1Char('-') + NzTexte(posX);
}

// Text that is not a number also gives 0, so a caller cannot tell it from a stored 0.
qint32 Entier(const QVariant& v)
{
    return NzVar(v).toInt();
}

QString TexteDateHeure(const QDateTime& moment)
{
    return moment.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

QString TexteDateBase(const QVariant& v)
{
    const QString texte = NzTexte(v);
    // The full form is tried before the day alone, as each format must match the whole text. An
    // impossible day fails both and comes back unchanged.
    const QDateTime moment = QDateTime::fromString(texte, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (moment.isValid())
        return TexteDateHeure(moment);
    const QDate jour = QDate::fromString(texte, QStringLiteral("yyyy-MM-dd"));
    if (jour.isValid())
        return jour.toString(QStringLiteral("dd/MM/yyyy"));
    return texte;
}

bool LitMomentBase(const QVariant& v, QDate& jour, qint32& secondes)
{
    const QString t = NzTexte(v);
    const auto nombre = [&t](int debut, int longueur, int& n) {
        bool ok = false;
        n = QStringView(t).mid(debut, longueur).toInt(&ok);
        return ok;
    };
    int a = 0, m = 0, j = 0;
    // The length is tested first because at() needs an existing position.
    if (t.size() < 10 || t.at(4) != QLatin1Char('-') || t.at(7) != QLatin1Char('-') || !nombre(0, 4, a) ||
        !nombre(5, 2, m) || !nombre(8, 2, j))
        return false;
    jour = QDate(a, m, j);
    secondes = 0;
    int h = 0, mi = 0, se = 0;
    // The character between day and time is not looked at, so a blank and a "T" both pass.
    // 14:07:09 gives 50829 seconds; a missing or unreadable time leaves 0 and the day still
    // counts.
    if (t.size() >= 19 && nombre(11, 2, h) && nombre(14, 2, mi) && nombre(17, 2, se))
        secondes = h * 3600 + mi * 60 + se;
    return jour.isValid();
}

QDateTime DateHeureBase(const QVariant& v)
{
    QDate jour;
    qint32 secondes = 0;
    if (!LitMomentBase(v, jour, secondes))
        return {};
    return QDateTime(jour, QTime(0, 0).addSecs(secondes));
}

// A success does not clear an earlier failure, which is why operations reset DerniereErreur when
// they start.
bool SuiviErreurBase::Echec(const platform::DbError& e)
{
    if (e.ok())
        return false;
    DerniereErreur = e;
    return true;
}

// Stores e untested, so call it only with a failure.
QString SuiviErreurBase::ResultatEchec(const platform::DbError& e, const QString& famille)
{
    DerniereErreur = e;
    return TexteErreurBase(e, famille);
}

QString OperationsStock::Enveloppe(const QString& resultat, const platform::DbError& e)
{
    (void)Echec(e);
    return resultat;
}

bool OperationsStock::RefuseSiFonctionGripper()
{
    if (!station_.FonctionGripperEnCours)
        return false;
    station_.Messages().AfficheMessage(
        Traces::Horodatage(false) +
            QStringLiteral(" fonction impossible à démarrer car une fonction Gripper est en cours"),
        QString());
    return true;
}

void OperationsStock::AjouteListe(const QString& ligne)
{
    // The whole list text is read and set again for each line, so the cost of a line grows with
    // the list.
    OperatorInterface& op = station_.Operator();
    op.SetListeTexte(op.ListeTexte() + ligne + CrLf());
}

void OperationsStock::TraiteEvenements()
{
    // Button handlers run inside this call and may change the station's state, so a loop must test
    // ArretDemande after it, not before.
    Evenements::Traite();
}
