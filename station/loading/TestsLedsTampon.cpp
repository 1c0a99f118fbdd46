/*
 * Carries out the operator's tests of the loading zone's LED cards: lighting groups of chutes,
 * searching for the sockets that answer, and timing two raw commands. Every button first passes
 * Permis, which keeps it off the port while an exchange is running. The group tests read their
 * chutes from the database, switch all LEDs off, then call LedsTampon chute by chute until one
 * call fails. The search and the raw test do without LedsTampon and use the port directly. Results
 * are reported as message lines.
 */
#include "station/loading/TestsLedsTampon.h"

#include "station/core/DevicePorts.h"
#include "station/core/OperatorInterface.h"
#include "station/core/OptionsModel.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/core/Traces.h"
#include "station/loading/LedsTampon.h"
#include "station/stock/OperationsStock.h"

#include <QSqlRecord>

#include <vector>

namespace {

constexpr int kPort = LedsTampon::kPort;

// incomplete marks a chute whose position or size has a zero or missing value; the full lighting
// test shows it in fast mode to set it apart.
struct Goulotte {
    QString code;
    bool incomplete = false;
};

} // namespace

void TestsLedsTampon::message(const QString& texte) { station_.Messages().AfficheMessage(texte, QString()); }
void TestsLedsTampon::messageSuite(const QString& texte) { station_.Messages().AfficheMessageSuite(texte, QString()); }

// With cycle set, Fonctions must accept the test first, and its refusal returns without a message
// from this method. The port check applies to both kinds of test and tells the operator why
// nothing happens.
bool TestsLedsTampon::Permis(const QString& fonction, bool cycle)
{
    if (cycle && station_.Fonctions().Refuse({fonction}))
        return false;
    if (!station_.Ports().EchangeEnCours(kPort))
        return true;
    message(Traces::Horodatage() + QLatin1Char(' ') + fonction + QStringLiteral(" impossible: le port des cartes leds est occupé"));
    return false;
}

void TestsLedsTampon::Bt_All_Leds_Tampon_Click(int index)
{
    // The index is checked first, so an unknown button neither asks for permission nor writes a
    // message. Only test 5 is declared as a cycle.
    if (index < 0 || index > 5 || !Permis(QStringLiteral("Test leds tampon"), index == 5))
        return;
    const QString n = QString::number(station_.NumChargeur);
    switch (index) {
    case 0: {
        const QString code =
            station_.Operator().InputBox(QStringLiteral("Nom de la goulotte de la zone de chargement à allumer (MRRCC)"))
                .toUpper();
        if (code.isEmpty())
            return;
        // The line shown is the bare result, "Ok" or the reason for the refusal.
        message(leds_.AllumeLedGoulotte(code, true, false, 0));
        return;
    }
    // Both tests walk the same chutes in code order. Test 1 lights each chute's own LEDs; test 2
    // lights one LED per tray, at the position equal to the tray number, which draws the diagonal
    // named in its end line.
    case 1:
    case 2: {
        std::vector<Goulotte> goulottes;
        const QString sql =
            QStringLiteral("SELECT ULX_DescGoulottes.*, ULX_DescMeubles.*"
                           " FROM ULX_DescGoulottes INNER JOIN ULX_DescMeubles ON substr(ULX_DescGoulottes.CodeGoulotte,1,1) "
                           "= ULX_DescMeubles.NomMeuble"
                           " WHERE (((ULX_DescMeubles.typeMeuble)='T') AND ((ULX_DescMeubles.CodeChargeur)=") +
            n + QStringLiteral(")) order by ULX_DescGoulottes.CodeGoulotte");
        // The rows are copied first, so that the reading is over before the exchanges with the
        // cards begin.
        const platform::DbError e = station_.BaseDAO.forEachRow(sql, {}, [&goulottes](const QSqlRecord& r) {
            // A missing value counts as 0: a chute not fully set up.
            const auto zero = [&r](const char* champ) { return r.value(QLatin1String(champ)).toLongLong() == 0; };
            goulottes.push_back({NzTexte(r.value(QStringLiteral("CodeGoulotte"))),
                                 zero("PosX") || zero("PosZ") || zero("Largeur") || zero("Hauteur")});
            return true;
        });
        // A failed reading is traced but does not end the test: the LEDs are still switched off,
        // and the chutes already collected are lit.
        if (e.failed())
            station_.Messages().TraceErreurBase(QStringLiteral("Bt_All_Leds_Tampon"), e);
        (void)leds_.AllumeLedGoulotte(QString(), true, false, 0);
        QString dernierPlateau;
        for (const Goulotte& g : goulottes) {
            if (g.code.size() == 5) {
                if (index == 1) {
                    // An answer other than Ok ends the loop, whether a card fault or the
                    // operator's stop, and the end line is still written.
                    if (leds_.AllumeLedGoulotte(g.code, false, g.incomplete, 0) != QLatin1String("Ok"))
                        break;
                } else if (g.code.left(3) != dernierPlateau) {
                    // For A0501 the absolute LED is 5, whatever the tray's type. The code order
                    // keeps a tray's chutes together, so comparing with the last tray is enough to
                    // light each one once.
                    if (leds_.AllumeLedGoulotte(g.code, false, true, g.code.mid(1, 2).toInt()) != QLatin1String("Ok"))
                        break;
                    dernierPlateau = g.code.left(3);
                }
            }
            OperationsStock::TraiteEvenements();
        }
        message(Traces::Horodatage() + (index == 1 ? QStringLiteral(" fin allumage toutes leds Zone de chargement")
                                                   : QStringLiteral(" fin allumage des leds 'mode diagonale'")));
        return;
    }
    case 3: {
        QStringList lieux;
        // Sorting by Lieu puts the boxes of one chute side by side; the comparison with precedent
        // below relies on it to send a single command per chute.
        const platform::DbError e = station_.BaseDAO.forEachRow(
            QStringLiteral("SELECT * From ULX_ListeProduits Where (((CodeChargeur) = ") + n +
                QStringLiteral(") And ((Zone) = 'T')) ORDER BY Lieu"),
            {}, [&lieux](const QSqlRecord& r) {
                lieux << NzTexte(r.value(QStringLiteral("Lieu")));
                return true;
            });
        if (e.failed())
            station_.Messages().TraceErreurBase(QStringLiteral("Bt_All_Leds_Tampon"), e);
        (void)leds_.AllumeLedGoulotte(QString(), true, false, 0);
        QString precedent;
        for (const QString& lieu : lieux) {
            if (lieu != precedent && leds_.AllumeLedGoulotte(lieu, false, true, 0) != QLatin1String("Ok"))
                break;
            precedent = lieu;
            OperationsStock::TraiteEvenements();
        }
        message(Traces::Horodatage() + QStringLiteral(" fin allumage goulottes avec boites"));
        return;
    }
    case 4:
        message(leds_.AllumeLedGoulotte(QString(), true, false, 0));
        return;
    case 5: {
        QVariant premier;
        // The first cabinet's name only serves as the answer proposed in the prompt, which still
        // appears when this reading fails.
        const platform::DbError e = station_.BaseDAO.value(
            QStringLiteral("SELECT ULX_DescMeubles.NomMeuble From ULX_DescMeubles WHERE (((ULX_DescMeubles.typeMeuble)='T') "
                           "AND ((ULX_DescMeubles.CodeChargeur)=") +
                n + QStringLiteral(")) ORDER BY ULX_DescMeubles.NomMeuble"),
            {}, premier);
        if (e.failed())
            station_.Messages().TraceErreurBase(QStringLiteral("Bt_All_Leds_Tampon"), e);
        const QString meuble =
            station_.Operator()
                .InputBox(QStringLiteral("Nom du meuble contenant la carte led de la zone de chargement ?"), QString(),
                          NzTexte(premier).toLower())
                .toLower();
        if (meuble.isEmpty())
            return;
        // TestLedsPrises checks the name itself: an answer of two letters comes back as its
        // Err:A06 text in this line.
        message(QStringLiteral("resultat fonction= ") + leds_.TestLedsPrises(meuble));
        return;
    }
    default:
        return;
    }
}

void TestsLedsTampon::Bt_RechCartesBre2_Click()
{
    if (!Permis(QStringLiteral("Recherche cartes bre2"), true))
        return;
    DevicePorts& ports = station_.Ports();
    // Cleared first, since the search ends at the first read that finds it set.
    station_.ArretDemande = false;
    ports.VideBuffer(kPort);
    message(QStringLiteral("clear"));
    int requetes = 0;
    // The letter advances only at the bottom of the body, so the retry's continue asks the same
    // letter again.
    for (char l = 'A'; l <= 'F';) {
        const QString lettre = QChar::fromLatin1(l);
        ++requetes;
        messageSuite(QStringLiteral("Bre2 rech plateau dispo sur : ") + lettre + QStringLiteral("   "));
        ports.EnvoiTrame(kPort, QStringLiteral("?") + lettre, QStringLiteral("2"));
        qint32 k = 0;
        bool reessai = false;
        // A card that keeps answering would hold the search on its letter: it is bounded, and
        // what it sent beyond the bound is dropped so that the next letter does not read it.
        int lues = 0;
        for (; lues < MaxReponsesParLettre; ++lues) {
            // The wait shrinks with the last number received: 1200 at first, 1100 after 5, 640
            // after 28. From 60 on no time is left and the port is not read.
            const int delai = 1200 - 20 * k;
            const QString reponse = delai > 0 ? ports.LireReponse(kPort, QStringLiteral("2"), delai) : QString();
            if (station_.ArretDemande) {
                message(QStringLiteral("fin de recherche"));
                return;
            }
            // Retried only when it happens on the first query. From the second query on, the retry
            // included, it ends the whole search and not just the letter.
            if (!ports.TabPorts[kPort].DerniereReponse.isEmpty()) {
                if (requetes >= 2) {
                    message(QStringLiteral("fin de recherche"));
                    return;
                }
                reessai = true;
                break;
            }
            // Nothing decodable (time-out, bad frame, no payload, or no time left): the letter ends.
            if (delai <= 0 || reponse.isEmpty() || EstErreur(reponse))
                break;
            // The first character is 48 plus the number: character 53 gives 5, shown as A05 once
            // padded to two digits.
            k = reponse.at(0).unicode() - 48;
            messageSuite(QStringLiteral(" - ") + lettre + (QStringLiteral("00") + QString::number(k)).right(2));
        }
        // The first query's socket error: the same letter once more, on the same line.
        if (reessai)
            continue;
        // Equal only when the loop ran to its bound, as each break leaves lues below it.
        if (lues == MaxReponsesParLettre)
            ports.VideBuffer(kPort);
        message(QString());
        ++l;
    }
    message(QStringLiteral("fin de recherche"));
}

void TestsLedsTampon::Bt_TestBre2_Click()
{
    if (!Permis(QStringLiteral("Test Bre2"), true))
        return;
    DevicePorts& ports = station_.Ports();
    Traces& m = station_.Messages();
    message(QStringLiteral("clear"));
    (void)ports.LireReponse(kPort, QStringLiteral("2"), 10);
    // Number 10 goes on the line as character 58, the colon.
    const QString numero = QChar(48 + 10);
    double t0 = m.Chrono();
    const QString r1 = ports.EnvoiCommande(kPort, QStringLiteral("VA") + numero, QStringLiteral("2"), 500);
    message(Traces::Horodatage() + QStringLiteral(" version carte A10  ") + r1 + QStringLiteral("  ") +
            QString::number(static_cast<qint64>(m.Chrono() - t0)) + QStringLiteral("ms"));
    // The finished order is EA:50AFF1O: the colon for 10, the digit 5, then 10 and 255 as two
    // hexadecimal digits each. They are raised to capitals because arg writes them in lower case.
    const QString ordre = QStringLiteral("EA") + numero + QChar(48 + 5) +
                          QStringLiteral("%1").arg(10, 2, 16, QLatin1Char('0')).toUpper() +
                          QStringLiteral("%1").arg(255, 2, 16, QLatin1Char('0')).toUpper() + QStringLiteral("1O");
    // Restarted, so that the second duration leaves out the first exchange and its message line.
    t0 = m.Chrono();
    // Sent whatever the version request answered; an error text is shown with its duration like a
    // normal reply.
    const QString r2 = ports.EnvoiCommande(kPort, ordre, QStringLiteral("2"), 500);
    message(r2 + QStringLiteral("  ") + QString::number(static_cast<qint64>(m.Chrono() - t0)) + QStringLiteral("ms"));
}
