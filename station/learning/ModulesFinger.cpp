/*
 * Builds the text frames for the two finger modules, exchanges them on port 0 and sorts the
 * replies into tables indexed by barrier or position, then finger. A read passes its frame to
 * Envoie, lets Echec log an error reply, then cuts the payload into single digits, decimal words
 * or hexadecimal words. The tables and the log are shared by all the reads, and a failed read
 * leaves in them what was there before. LectureComplete and Rafraichit chain the reads, with the
 * error flags first as the test that the module answers. The write frames are only composed here;
 * sending them is left to the caller.
 */
#include "station/learning/ModulesFinger.h"

#include "station/core/LectureNombres.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"

#include <algorithm>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
// Port 0: the laser board and the two finger modules.
constexpr int kPort = 0;

// 48 is the code of the character 0, so finger 1 gives "1" and finger 2 gives "2". The sum is a
// digit only for 0 to 9.
QChar Module(int finger) { return QChar(static_cast<char16_t>(48 + finger)); }

// A decimal field as the module writes it: blanks skipped, reading stops at the first other
// character that is no digit; nothing read gives 0.
const RegleNombre kChampDecimal{.signe = true, .blancs = RegleNombre::Blancs::Ignores, .suiteIgnoree = true,
                                .sansChiffreZero = true};
// A flag or a state: one digit.
const RegleNombre kChiffre{.largeur = 1};

// Takes one field cut by MotReponse: " 512" gives 512, and the empty field past the end of a short
// reply gives 0 rather than an error.
qint32 Decimal(const QString& champ)
{
    // Four characters: no overflow.
    return static_cast<qint32>(LitNombre(champ, kChampDecimal).value_or(0));
}

// Field i (1-based) of four characters; past the reply's end it is empty.
QString MotReponse(const QString& reponse, int i) { return reponse.mid((i - 1) * 4, 4); }

// Barrier number as two upper-case hexadecimal digits: 5 gives "05".
QString BB(int barriere) { return QStringLiteral("%1").arg(barriere, 2, 16, QLatin1Char('0')).toUpper(); }

// The last four digits of the value's upper-case hexadecimal form, zero-filled.
QString Hexa4(qint32 v)
{
    // The mask keeps the low 16 bits, so the field has exactly four digits and the frame keeps its
    // length: 300 gives "012C", -1 gives "FFFF", and 70000 loses its high part and gives "1170".
    return QStringLiteral("%1").arg(static_cast<quint32>(v) & 0xFFFFu, 4, 16, QLatin1Char('0')).toUpper();
}

// StockeListe indexes these names by position, so both lists need NbPositions entries. An unnamed
// position is still logged, as "=0" for instance.
const char* const kNomsFlags[] = {"RS1", "RS2", "LSI", "LSO", "FS1virtuel", "FS2virtuel", "SYNC", "", "", ""};
const char* const kNomsEtats[] = {"RS1", "RS2", "LSI", "LSO", "FS1virtuel", "FS2virtuel", "ErrFinger", "FS", "OK", ""};

// The titles share one width of twenty characters so that the log lines align; the finger number
// is added straight after "finger".
const QString kTitreFlags = QStringLiteral("flags erreurs finger");
const QString kTitreVersion = QStringLiteral("version       finger");
const QString kTitreEtats = QStringLiteral("etat logique  finger");
const QString kTitreTemps = QStringLiteral("T tps Exec    finger");
const QString kTitreCalibrate = QStringLiteral("T Vcalibrate  finger");
const QString kTitreRecep = QStringLiteral("valeurs Recep finger");
const QString kTitreCourant = QStringLiteral("val. courantE finger");

} // namespace

// RS1 and RS2 stay within one finger and appear once per finger; the other four barriers appear
// once per direction, with emitter and receiver swapped. The sign in the name does not fix the
// direction: "LSI -" emits from finger 1, but "LSO -" from finger 2. Take the module from the
// emetteur and recepteur columns.
const std::array<ModulesFinger::PositionBarriere, ModulesFinger::NbPositionsBarriere> ModulesFinger::Positions = {{
    {1, 1, 1, "RS1 (F1)"},
    {2, 1, 1, "RS2 (F1)"},
    {1, 2, 2, "RS1 (F2)"},
    {2, 2, 2, "RS2 (F2)"},
    {3, 1, 2, "LSI -"},
    {3, 2, 1, "LSI +"},
    {4, 2, 1, "LSO -"},
    {4, 1, 2, "LSO +"},
    {5, 1, 2, "FS1 -"},
    {6, 1, 2, "FS2 -"},
    {5, 2, 1, "FS1 +"},
    {6, 2, 1, "FS2 +"},
}};

void ModulesFinger::EffaceTablesFinger()
{
    for (int f = 1; f <= 2; ++f) {
        for (int b = 1; b <= NbBarrieres; ++b)
            for (TableBarrieres* t : {&ValeurRecep, &ValeurCourantIR, &ConsigneCourantIR, &ConsigneRecepMin,
                                      &ConsigneRecepMax, &ConsigneCImin, &ConsigneCImax, &ValeurCalibrate})
                (*t)[b][f] = 0;
        for (int p = 1; p <= NbPositions; ++p) {
            // Flags start at 1, so a finger that was never read shows as in error instead of as
            // faultless.
            FlagErreur[p][f] = 1;
            EtatLogique[p][f] = 0;
        }
        VersionFinger[f] = QStringLiteral("ABSENT");
    }
}

// JournalChange runs at once, after the line is added, so a listener reading Journal already finds
// it there. The listener is optional.
void ModulesFinger::AjouteJournal(const QString& ligne)
{
    Journal += ligne + kCrLf;
    if (JournalChange)
        JournalChange();
}

void ModulesFinger::EffaceJournal()
{
    Journal.clear();
    if (JournalChange)
        JournalChange();
}

QString ModulesFinger::Envoie(const QString& commande)
{
    return station_.Ports().EnvoiCommande(kPort, commande, QStringLiteral("2"), TimeOutMs);
}

bool ModulesFinger::PortOccupe() const
{
    return station_.Ports().EchangeEnCours(kPort);
}

// True means that the reply was an error and its line is now in the log, so the callers turn a
// true answer into their own false.
bool ModulesFinger::Echec(const QString& titre, int finger, const QString& reponse)
{
    if (!EstErreur(reponse))
        return false;
    AjouteJournal(titre + QString::number(finger) + QStringLiteral("  ") + reponse);
    return true;
}

// The whole reply is checked before the first digit is stored, so a bad character at the end
// cannot leave a half-updated table. A reply shorter than ten digits leaves the later positions as
// they were.
bool ModulesFinger::StockeListe(TablePositions& table, const QString& titre, const char* const noms[], int finger,
                                const QString& reponse)
{
    // One digit per position; any other character makes the whole reply unusable.
    for (qsizetype i = 0; i < reponse.size(); ++i)
        if (!LitNombre(QStringView(reponse).mid(i), kChiffre)) {
            // The text is given the "Err:" start so that Echec logs it like a failed exchange; its
            // answer is not needed here.
            Echec(titre, finger, QStringLiteral("Err: réponse non numérique (") + reponse + QLatin1Char(')'));
            return false;
        }
    QString ligne = titre + QString::number(finger) + QStringLiteral("  ");
    // The tables hold ten positions; what the module reports beyond them is only logged.
    for (int i = 1; i <= reponse.size(); ++i) {
        // For flags, the reply "010" stores 0, 1, 0 and logs "RS1=0 RS2=1 LSI=0" after the title.
        const QChar c = reponse.at(i - 1);
        if (i <= NbPositions) {
            table[static_cast<std::size_t>(i)][static_cast<std::size_t>(finger)] = c.digitValue();
            ligne += QString::fromLatin1(noms[i - 1]);
        }
        ligne += QLatin1Char('=') + c + QLatin1Char(' ');
    }
    AjouteJournal(ligne);
    return true;
}

bool ModulesFinger::LitFlagsErreurs(int finger)
{
    // For finger 1 the frame is "L%12": the first digit is the module, the last belongs to the
    // command and is the same for both fingers.
    const QString r = Envoie(QStringLiteral("L%") + Module(finger) + QLatin1Char('2'));
    if (Echec(kTitreFlags, finger, r))
        return false;
    return StockeListe(FlagErreur, kTitreFlags, kNomsFlags, finger, r);
}

bool ModulesFinger::LitEtatLogique(int finger)
{
    const QString r = Envoie(QStringLiteral("L%") + Module(finger) + QLatin1Char('E'));
    if (Echec(kTitreEtats, finger, r))
        return false;
    return StockeListe(EtatLogique, kTitreEtats, kNomsEtats, finger, r);
}

bool ModulesFinger::LitVersionFinger(int finger)
{
    const QString r = Envoie(QStringLiteral("V%") + Module(finger));
    // Stored ahead of the error test, so that an error text replaces the version of an earlier
    // read.
    VersionFinger[static_cast<std::size_t>(finger)] = r;
    if (Echec(kTitreVersion, finger, r))
        return false;
    AjouteJournal(kTitreVersion + QString::number(finger) + QStringLiteral("  ") + r);
    return true;
}

// One exchange per barrier, for instance "L%1C03" for barrier 3 of finger 1. On a failure the
// barriers already read keep their new setpoints and the remaining ones their old values.
bool ModulesFinger::LitConsignesBarrieres(int finger)
{
    const auto f = static_cast<std::size_t>(finger);
    for (int b = 1; b <= NbBarrieres; ++b) {
        const QString r = Envoie(QStringLiteral("L%") + Module(finger) + QLatin1Char('C') + BB(b));
        const QString tete = QStringLiteral("consignes B") + QString::number(b) + QStringLiteral("  finger");
        if (Echec(tete, finger, r))
            return false;
        const auto i = static_cast<std::size_t>(b);
        // The reply holds five decimal words of four characters in this fixed order, whereas the
        // write frames carry hexadecimal.
        ConsigneCourantIR[i][f] = Decimal(MotReponse(r, 1));
        ConsigneRecepMin[i][f] = Decimal(MotReponse(r, 2));
        ConsigneRecepMax[i][f] = Decimal(MotReponse(r, 3));
        ConsigneCImin[i][f] = Decimal(MotReponse(r, 4));
        ConsigneCImax[i][f] = Decimal(MotReponse(r, 5));
        AjouteJournal(tete + QString::number(finger) + QStringLiteral("  ") + r);
    }
    return true;
}

bool ModulesFinger::LitValeursRecepCourant(int finger)
{
    const auto f = static_cast<std::size_t>(finger);
    const QString b = Envoie(QStringLiteral("L%") + Module(finger) + QLatin1Char('B'));
    if (Echec(kTitreRecep, finger, b))
        return false;
    for (int i = 1; i <= NbBarrieres; ++i)
        ValeurRecep[static_cast<std::size_t>(i)][f] = Decimal(MotReponse(b, i));
    // The second exchange starts once the reception values are stored; if it fails, those are new
    // while the currents remain from the previous read.
    const QString c = Envoie(QStringLiteral("L%") + Module(finger) + QLatin1Char('I'));
    if (Echec(kTitreCourant, finger, c))
        return false;
    for (int i = 1; i <= NbBarrieres; ++i)
        ValeurCourantIR[static_cast<std::size_t>(i)][f] = Decimal(MotReponse(c, i));
    return true;
}

QString ModulesFinger::ListeHexa(const QString& reponse, int finger, TableBarrieres* table)
{
    QString ligne;
    // Rounded up so that an incomplete last group still counts: 10 characters make 3 groups, the
    // last of two characters.
    const qsizetype n = (reponse.size() + 3) / 4;
    for (qsizetype i = 1; i <= n; ++i) {
        const qint32 v = HexVersEntier(MotReponse(reponse, static_cast<int>(i)));
        // The table has room for NbBarrieres values; further groups only reach the returned text,
        // as do all of them when table is null.
        if (table && i <= NbBarrieres)
            (*table)[static_cast<std::size_t>(i)][static_cast<std::size_t>(finger)] = v;
        ligne += FormateChamp(QString::number(v), 5, QStringLiteral("D")) + QLatin1Char(' ');
    }
    return ligne;
}

bool ModulesFinger::LitTempsExecution(int finger)
{
    const QString r = Envoie(QStringLiteral("L%") + Module(finger) + QLatin1Char('1'));
    if (Echec(kTitreTemps, finger, r))
        return false;
    AjouteJournal(kTitreTemps + QString::number(finger) + QStringLiteral("  ") + ListeHexa(r, finger, nullptr));
    return true;
}

bool ModulesFinger::LitValeurCalibrate(int finger)
{
    const QString r = Envoie(QStringLiteral("L%") + Module(finger) + QLatin1Char('3'));
    if (Echec(kTitreCalibrate, finger, r))
        return false;
    AjouteJournal(kTitreCalibrate + QString::number(finger) + QStringLiteral("  ") +
                  ListeHexa(r, finger, &ValeurCalibrate));
    return true;
}

void ModulesFinger::LectureComplete(int finger)
{
    // A silent module costs one timeout here instead of one for each of the ten further exchanges
    // a full read can make.
    if (!LitFlagsErreurs(finger))
        return;
    (void)LitVersionFinger(finger);
    (void)LitConsignesBarrieres(finger);
    (void)LitValeursRecepCourant(finger);
    (void)LitEtatLogique(finger);
}

void ModulesFinger::Rafraichit(int finger)
{
    // The setpoints are not read again here, so after a write their tables stay as they were until
    // LitConsignesBarrieres runs.
    if (!LitFlagsErreurs(finger))
        return;
    (void)LitValeursRecepCourant(finger);
    (void)LitEtatLogique(finger);
    (void)LitTempsExecution(finger);
    (void)LitValeurCalibrate(finger);
}

QString ModulesFinger::TrameEcritureEmetteur(int finger, bool eeprom, int barriere, qint32 courant, qint32 min,
                                             qint32 max)
{
    // Finger 1, EEPROM, barrier 3, current 300, limits 100 and 900 give "H%1E1", "03", "012C",
    // "0064", "0384" in one string.
    return QStringLiteral("H%") + Module(finger) + QLatin1Char('E') + (eeprom ? QLatin1Char('1') : QLatin1Char('0')) +
           BB(barriere) + Hexa4(courant) + Hexa4(min) + Hexa4(max);
}

QString ModulesFinger::TrameEcritureRecepteur(int finger, bool eeprom, int barriere, qint32 min, qint32 max)
{
    // Same layout without the current: finger 2, no EEPROM, barrier 4, limits 100 and 900 give
    // "H%2R00400640384".
    return QStringLiteral("H%") + Module(finger) + QLatin1Char('R') + (eeprom ? QLatin1Char('1') : QLatin1Char('0')) +
           BB(barriere) + Hexa4(min) + Hexa4(max);
}
