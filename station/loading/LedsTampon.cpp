/*
 * Turns a chute code into one command on the LED cards' line and hands the card's answer back as
 * "Ok" or an "Err:" text. The tray type read from the database selects a table of LED positions,
 * the column selects the entry, and the socket comes from the tray's card code or else from the
 * tray number. The pending batch is lit through the same single-chute routine, while the socket
 * test and the version request build their own commands. Lit LEDs add up, so switching everything
 * off comes before the chutes to be shown.
 */
#include "station/loading/LedsTampon.h"

#include "station/core/LectureNombres.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/stock/OperationsStock.h"

#include <QSqlRecord>

#include <array>
#include <span>

namespace {

const QString kTag = QStringLiteral("L");

// A tray, column or socket number in a chute or card code: its leading digits, 0 when it
// starts with none. Two characters: no overflow.
const RegleNombre kNumeroEnTete{.suiteIgnoree = true, .sansChiffreZero = true};

qint32 NombreEnTete(QStringView t)
{
    return static_cast<qint32>(LitNombre(t, kNumeroEnTete).value_or(0));
}

// A number on the cards' line: the single character 48 + n, which must stay printable.
bool CaractereLigne(qint32 n, QChar& c)
{
    // The highest number is 78, which gives character 126, the last printable one of ASCII. On
    // refusal c is left untouched.
    if (n < 0 || n > 126 - 48)
        return false;
    c = QChar(48 + n);
    return true;
}

constexpr qint32 kPrisesParCarte = 28;

// Tray types whose columns have the same LEDs share one entry: up to three names, the first LED of
// each column, and one span for all its columns. The spans over positions point at the constant
// arrays below, which live as long as the program.
struct TypePlateau {
    std::array<const char*, 3> noms;
    std::span<const qint32> positions;
    qint32 etendue;
};

// Entry n - 1 is the first LED of column n, so the array's length also sets the highest column
// accepted: 7 here.
constexpr qint32 kT07[] = {2, 6, 11, 15, 20, 24, 29};
constexpr qint32 kT06C[] = {2, 7, 13, 18, 24, 29};
constexpr qint32 kT11[] = {2, 5, 8, 10, 13, 16, 19, 22, 24, 27, 30};
constexpr qint32 kT10C[] = {1, 4, 8, 11, 14, 18, 21, 24, 27, 31};
constexpr qint32 kT15[] = {2, 4, 6, 8, 10, 12, 14, 16, 18, 21, 23, 25, 27, 29, 31};
constexpr qint32 kT14A[] = {2, 4, 6, 8, 10, 13, 15, 17, 20, 22, 24, 26, 29, 31};
constexpr qint32 kT12C[] = {1, 4, 7, 10, 12, 15, 18, 21, 23, 26, 29, 32};

const TypePlateau kTypes[] = {
    {{"T07", "T07B", "T07A"}, kT07, 3}, {{"T06C", nullptr, nullptr}, kT06C, 3},
    {{"T11", "T11B", "T11A"}, kT11, 2}, {{"T10C", nullptr, nullptr}, kT10C, 2},
    {{"T15", "T15B", nullptr}, kT15, 1}, {{"T14A", nullptr, nullptr}, kT14A, 1},
    {{"T12C", nullptr, nullptr}, kT12C, 1},
};

} // namespace

void LedsTampon::message(const QString& texte)
{
    station_.Messages().AfficheMessage(texte, kTag);
}

void LedsTampon::PositionLeds(const QString& typeEtagere, qint32 colonne, qint32& premiere, qint32& etendue)
{
    premiere = 0;
    etendue = 0;
    for (const TypePlateau& t : kTypes) {
        for (const char* nom : t.noms) {
            // The null test comes first because unused name slots are null.
            if (!nom || typeEtagere != QLatin1String(nom))
                continue;
            // Column 3 of a T07B reads index 2 and gives LED 11 with span 3. Column 8 leaves both
            // results at 0, which AllumeLedGoulotte refuses unless it was given an absolute LED.
            if (colonne >= 1 && colonne <= static_cast<qint32>(t.positions.size())) {
                premiere = t.positions[static_cast<size_t>(colonne - 1)];
                etendue = t.etendue;
            }
            return;
        }
    }
}

void LedsTampon::AllumeGoulottesAttente()
{
    (void)AllumeLedGoulotte(QString(), true, false, 0);
    // Only the previous entry is compared: A0101, A0101, A0102 makes two lighting calls. A chute
    // that fails does not stop the next ones, since the results are dropped.
    QString dernier;
    for (const QString& lieu : LieuxGoulAttente(station_.ListeGoulAttenteValidation)) {
        if (lieu == dernier)
            continue;
        (void)AllumeLedGoulotte(lieu, false, false, 0);
        dernier = lieu;
    }
}

// No lighting command leaves before the name, tray, column, LED and socket are all accepted. The
// switching off happens earlier, so a refused chute can leave the zone dark.
QString LedsTampon::AllumeLedGoulotte(const QString& goulotte, bool eteindreAutres, bool rapide, qint32 ledAbsolue)
{
    Traces& m = station_.Messages();
    // Simulation answers Ok before the name and the database are looked at, so an unknown chute is
    // accepted here too.
    if (station_.Options().Value(QStringLiteral("ChkSimulLedsChg"))) {
        if (goulotte.isEmpty() && eteindreAutres) {
            message(Traces::Horodatage() + QStringLiteral(" Simulation Eteint toutes les leds de chargement"));
        } else {
            m.AfficheMessageSuite(Traces::Horodatage() + QStringLiteral(" Simulation allumage led ") + goulotte, kTag);
            m.AfficheMessageSuite(rapide ? QStringLiteral("    [mode Rapide]") : QStringLiteral("    [mode Normal]"), kTag);
            if (eteindreAutres)
                m.AfficheMessageSuite(QStringLiteral("   [Eteints les autres]"), kTag);
            message(QString());
        }
        return QStringLiteral("Ok");
    }
    DevicePorts& ports = station_.Ports();
    if (eteindreAutres) {
        // The cards do not answer it.
        ports.EnvoiTrame(kPort, QStringLiteral("D**T"), QStringLiteral("2"));
        m.Attente(20);
        if (goulotte.isEmpty())
            return QStringLiteral("Ok");
    }
    // Emptied before the command, so that an old answer is not taken for the reply to this one.
    ports.VideBuffer(kPort);
    // An empty chute without eteindreAutres also ends here.
    if (goulotte.size() != 5)
        return QStringLiteral("Err:A01 nom goulotte trop court");
    message(Traces::Horodatage() + QStringLiteral(" allume led ") + goulotte +
            (rapide ? QStringLiteral(" (rapide)") : QString()));

    QList<QSqlRecord> plateau;
    const platform::DbError e =
        station_.BaseDAO.rows(QStringLiteral("SELECT TypeEtagere, CodeCarteLeds FROM ULX_DescPlateaux WHERE CodePlateau = ?"),
                              {goulotte.left(3)}, plateau);
    if (e.failed())
        return TexteErreurBase(e, QStringLiteral("A"));
    if (plateau.isEmpty())
        return QStringLiteral("Err: Plateau inconnu (leds AR)");
    // In B0512 the tray is 5 and the column 12. A part that starts with no digit gives 0: the
    // column is then refused just below, the tray by the socket check unless a card code replaces
    // it.
    const qint32 colonne = NombreEnTete(QStringView(goulotte).mid(3, 2));
    const qint32 numPlateau = NombreEnTete(QStringView(goulotte).mid(1, 2));
    QChar carte = goulotte.at(0).toLower();
    if (colonne < 1 || colonne > 20)
        return QStringLiteral("Err:A99");
    qint32 premiere = 0;
    qint32 etendue = 0;
    PositionLeds(NzTexte(plateau.front().value(0)).toUpper(), colonne, premiere, etendue);
    // Applied after the table lookup because it overrides it: an absolute LED also works on a tray
    // type absent from the tables, though the column must still lie between 1 and 20.
    if (ledAbsolue > 0) {
        message(QStringLiteral("   --> mode absolue : led = ") + QString::number(ledAbsolue));
        premiere = ledAbsolue;
        etendue = 1;
    }
    if (premiere <= 0)
        return QStringLiteral("Err:A02 type plateau ou goulotte inconnu");

    qint32 prise = numPlateau;
    const QString codeCarte = NzTexte(plateau.front().value(1));
    // A card code such as C07 redirects the command to card C, socket 7. Its letter keeps the case
    // stored in the database, whereas the letter taken from the chute is lowered.
    if (!codeCarte.isEmpty()) {
        carte = codeCarte.at(0);
        prise = NombreEnTete(QStringView(codeCarte).mid(1, 2));
    }
    // A number the line cannot carry would light another strip, or none: refused.
    QChar cPrise;
    if (prise < 1 || prise > kPrisesParCarte || !CaractereLigne(prise, cPrise))
        return QStringLiteral("Err:A04-prise hors limites (1 à 28): ") + QString::number(prise) +
               QStringLiteral(" (") + goulotte + QLatin1Char(')');
    QChar cPremiere;
    QChar cEtendue;
    if (!CaractereLigne(premiere, cPremiere) || !CaractereLigne(etendue, cEtendue))
        return QStringLiteral("Err:A05-position de led hors limites: ") + QString::number(premiere) +
               QStringLiteral(" (") + goulotte + QLatin1Char(')');

    // Chute A0503 on a T07 tray without a card code, in normal mode, gives Da5C1;3. Socket 5 is
    // character 53, LED 11 is character 59, the semicolon, and span 3 is character 51.
    const QString commande = QStringLiteral("D") + carte + cPrise + (rapide ? QLatin1Char('R') : QLatin1Char('C')) +
                             QLatin1Char('1') + cPremiere + cEtendue;
    const QString reponse = ports.EnvoiCommande(kPort, commande, QStringLiteral("2"), 1000);
    // Cut by the operator's stop: no fault of the card.
    if (DevicePorts::EstCoupee(reponse))
        return reponse;
    if (EstErreur(reponse)) {
        message(QStringLiteral("defaut Led Zone Chg ") + goulotte + QLatin1Char(' ') + reponse);
        // Drops the first four characters, the length of "Err:", so that the prefix is not
        // doubled.
        return QStringLiteral("Err:A03-") + reponse.mid(4);
    }
    return QStringLiteral("Ok");
}

QString LedsTampon::TestLedsPrises(const QString& meuble)
{
    if (meuble.size() != 1 || !meuble.at(0).isLetter() || meuble.at(0).unicode() > 126)
        return QStringLiteral("Err:A06-nom de meuble incorrect: ") + meuble;
    // Cleared before the first command, else a stop left from an earlier operation would cut the
    // test short.
    station_.ArretDemande = false;
    DevicePorts& ports = station_.Ports();
    ports.EnvoiTrame(kPort, QStringLiteral("D**T"), QStringLiteral("2"));
    station_.Messages().Attente(20);
    // Stays the answer when the very first exchange is cut; one socket that answered is enough to
    // turn it into Ok.
    QString resultat = QStringLiteral("Err:A99");
    for (qint32 i = 1; i <= kPrisesParCarte; ++i) {
        const QString prise = meuble + DeuxChiffres(i);
        message(Traces::Horodatage() + QStringLiteral(" allume led ") + QString::number(i) +
                QStringLiteral(" sur la prise: ") + prise);
        // One character serves as both socket and LED position: for i = 10 it is character 58, so
        // socket 10 lights its LED 10.
        const QChar c(48 + i);
        const QString reponse = ports.EnvoiCommande(
            kPort, QStringLiteral("D") + meuble + c + QStringLiteral("C1") + c + QLatin1Char('1'), QStringLiteral("2"), 1000);
        if (DevicePorts::EstCoupee(reponse))
            break;
        if (EstErreur(reponse)) {
            message(Traces::Horodatage() + QStringLiteral(" Defaut Led Zone Chg sur prise: ") + prise +
                    QStringLiteral(" --> ") + reponse);
            return QStringLiteral("Err:A03-") + reponse.mid(4);
        }
        resultat = QStringLiteral("Ok");
        if (station_.ArretDemande)
            break;
    }
    return resultat;
}

void LedsTampon::VersionCartesLeds()
{
    QList<QSqlRecord> meubles;
    const platform::DbError e = station_.BaseDAO.rows(
        QStringLiteral("SELECT NomMeuble FROM ULX_DescMeubles WHERE typeMeuble = 'T' AND CodeChargeur = ? ORDER BY NomMeuble"),
        {station_.NumChargeur}, meubles);
    // The versions field keeps its former value when the list cannot be read, as it does when the
    // station has no such cabinet.
    if (e.failed()) {
        station_.Messages().TraceErreurBase(QStringLiteral("VersionCartesLeds"), e);
        return;
    }
    QString premiereErreur;
    QString derniere;
    for (const QSqlRecord& r : std::as_const(meubles)) {
        const QString nom = NzTexte(r.value(0));
        const QString reponse =
            station_.Ports().EnvoiCommande(kPort, QStringLiteral("V") + nom.toLower() + QLatin1Char('1'), QStringLiteral("2"), 1500);
        if (!EstErreur(reponse)) {
            message(Traces::Horodatage() + QStringLiteral(" version carte leds meuble ") + nom + QStringLiteral(" : ") + reponse);
        } else {
            message(Traces::Horodatage() + QStringLiteral("      ******** Pas de reponse de la carte leds meuble ") + nom +
                    QStringLiteral("  ********* "));
            if (premiereErreur.isEmpty())
                premiereErreur = reponse;
        }
        derniere = reponse;
    }
    // If the second of three cards fails, its error is stored although the third answered.
    if (!meubles.isEmpty())
        station_.VersionsStation.ctrlLeds = premiereErreur.isEmpty() ? derniere : premiereErreur;
}
