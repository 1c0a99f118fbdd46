#include "station/loading/BonsLivraison.h"

#include "peers/siblings/BrecomStandIn.h"
#include "platform/settings/SettingsStore.h"
#include "station/loading/PanneauxTampon.h"
#include "tests/support/QuandEvenement.h"
#include "tests/support/StockFixture.h"

#include <QDateTime>
#include <QSignalSpy>

namespace bons_livraison_test {

namespace {

using peers::RegleBrecom;

// The frame's state as the table of states gives it: open button, close button, number
// (enabled or not), code frame, HOST box, resume box (visible, ticked).
QString Etat(const BonsLivraison& b, const Station& s)
{
    const auto oui = [](bool v) { return v ? QStringLiteral("1") : QStringLiteral("0"); };
    return oui(b.BtOuvreVisible()) + oui(b.BtFermeVisible()) + (b.NumBLActif() ? "+" : "-") + b.NumBL() + "|" +
           oui(b.SaisieCodeVisible()) + oui(const_cast<Station&>(s).Options().Value("Chk_BLversHOST")) +
           oui(b.RepriseVisible()) + oui(b.Reprise());
}

const QString kFerme = "10+|0010";

// Station 1 on the real clock, with the communication program's stand-in answering "PMDGI"
// with "O", "BLO" and "BLF" with "OK".
class BonsLivraisonTest : public ::testing::Test {
protected:
    BonsLivraisonTest()
    {
        brecom.regle("PMDGI", {"O"});
        brecom.regle("BLO", {"OK"});
        brecom.regle("BLF", {"OK"});
        s().Params().AdresseIPBrecom = "127.0.0.1";
        s().Params().PortTCPBrecom = QString::number(brecom.ecoute());
        s().Params().AccepteBLAlpha = "N";
        s().Params().RetourInvendusVersHost = "N";
    }
    Station& s() { return *t.station; }
    QString Message(int n) { return s().Traduction().Message(n); }
    QString Etat() { return bons_livraison_test::Etat(bons, s()); }
    QString DernierBL()
    {
        return platform::SettingsStore::GetSetting("VBulmix", "BL", "numDernierBLok", "<aucun>");
    }
    // Types a number and clicks the open button.
    void Ouvre(const QString& numero)
    {
        bons.SaisieNumBL(numero);
        bons.Bt_Ouvre_BL_Click();
    }
    QStringList Zone() const { return t.op.zone.split("\r\n", Qt::SkipEmptyParts); }
    bool ZoneContient(const QString& fin) const
    {
        for (const QString& l : Zone())
            if (l.endsWith(fin))
                return true;
        return false;
    }

    TestStation t{1, TestStation::Temps::Reel};
    peers::BrecomStandIn brecom;
    PanneauxTampon panneaux{s()};
    BonsLivraison bons{s(), panneaux};
};

TEST_F(BonsLivraisonTest, AnOrderReceptionOpensAndClosesOnTheHost)
{
    EXPECT_EQ(Etat(), kFerme);
    EXPECT_FALSE(s().Options().Enabled("Chk_BLversHOST"));
    bons.Opt_TypeLivraison_Click(BonsLivraison::kReception);
    Ouvre(" 123 ");
    EXPECT_EQ(Etat(), "01-123|1100");
    EXPECT_EQ(bons.CouleurSaisieCode(), 0xC0FFFFu);
    EXPECT_EQ(panneaux.MsgTampon(), Message(12) + " 123");
    EXPECT_EQ(panneaux.CouleurMsgTampon(), PanneauxTampon::kVert);
    EXPECT_EQ(DernierBL(), "123");
    EXPECT_TRUE(ZoneContient(" Ouverture du BL 123 OK sur HOST"));

    bons.Bt_Ferme_BL_Click();
    EXPECT_EQ(Etat(), kFerme);
    EXPECT_EQ(panneaux.MsgTampon(), Message(15) + " 123");
    EXPECT_TRUE(ZoneContient(" fermeture BL 123 OK sur HOST"));
    EXPECT_EQ(brecom.requetesRecues(), (QStringList{"PMDGI", "BLO123@Ulmix1", "BLF123@Ulmix1"}));

    // The HOST refuses the closing: said, and closed on the station's side all the same.
    brecom.regle("BLF", {"Err:refus"});
    Ouvre("124");
    bons.Bt_Ferme_BL_Click();
    EXPECT_EQ(Etat(), kFerme);
    EXPECT_EQ(panneaux.MsgTampon(), Message(14));
    EXPECT_EQ(panneaux.CouleurMsgTampon(), PanneauxTampon::kRouge);
    EXPECT_TRUE(ZoneContient(" Erreur à la fermeture du BL n° 124  Err:refus"));
}

// F2 runs the open button whether it shows or not: on an open note, and during the opening's
// own exchange with the HOST (its events run inside the wait), nothing is sent again and the
// note stays open under its number.
TEST_F(BonsLivraisonTest, OpeningAgainWhileANoteIsOpenOrOpeningDoesNothing)
{
    bons.Opt_TypeLivraison_Click(BonsLivraison::kReception);
    bool pendant = false;
    QuandEvenement(&panneaux, [this] { return brecom.requetesRecues().contains("PMDGI"); },
                   [this, &pendant] {
                       pendant = true;
                       bons.Bt_Ouvre_BL_Click();
                   });
    Ouvre("123");
    EXPECT_TRUE(pendant);
    EXPECT_EQ(Etat(), "01-123|1100");
    bons.Bt_Ouvre_BL_Click();
    EXPECT_EQ(Etat(), "01-123|1100");
    EXPECT_EQ(brecom.requetesRecues(), (QStringList{"PMDGI", "BLO123@Ulmix1"}));
    EXPECT_EQ(DernierBL(), "123");
}

TEST_F(BonsLivraisonTest, NumbersAreTrimmedGeneratedOrRefused)
{
    // A return handled without the HOST, so that only the number matters.
    const struct {
        const char* alpha;
        QString saisi;
        QString ouvert; // empty: refused
        int message;
    } cas[] = {
        {"N", "123456789012", "123456789012", 32},
        {"N", "1234567890123", "", 2},
        {"N", "12A", "", 3},
        {"O", "12A", "12A", 32},
        {"N", "1 2", "", 3},
        // The HOST's field separator and control characters, letters allowed or not.
        {"O", "12@3", "", 3},
        {"O", QString("12") + QChar(9) + "3", "", 3},
        {"N", QString::fromUtf8("١٢"), "", 3}, // digits of another script
    };
    for (const auto& c : cas) {
        s().Params().AccepteBLAlpha = c.alpha;
        Ouvre(c.saisi);
        if (c.ouvert.isEmpty()) {
            EXPECT_EQ(Etat(), kFerme) << c.saisi.toStdString();
        } else {
            EXPECT_EQ(Etat(), "01-" + c.ouvert + "|1000") << c.saisi.toStdString();
            bons.Bt_Ferme_BL_Click();
        }
        EXPECT_TRUE(panneaux.MsgTampon().startsWith(Message(c.message))) << c.saisi.toStdString();
    }
    EXPECT_TRUE(brecom.requetesRecues().isEmpty());
    EXPECT_EQ(t.op.zone.count("TnumeroBLincorrect"), 6); // the voice prompt, one per refusal

    // No number: the date and time.
    const QDateTime avant = QDateTime::currentDateTime();
    QString numero = "  ";
    bons.OuvreBL(numero);
    const QDateTime apres = QDateTime::currentDateTime();
    EXPECT_TRUE(numero == avant.toString("ddMMyyHHmm") || numero == apres.toString("ddMMyyHHmm")) << numero.toStdString();
    EXPECT_EQ(bons.NumBL(), numero);
}

TEST_F(BonsLivraisonTest, HostRefusalsLeaveTheNoteClosed)
{
    bons.Opt_TypeLivraison_Click(BonsLivraison::kReception);
    const struct {
        const char* pmdgi;
        const char* blo;
        int message;
        const char* requetes;
    } cas[] = {
        {"N", "OK", 8, "PMDGI"},
        {"O ", "OK", 8, "PMDGI"},
        {"O", "OK ", 11, "PMDGI BLO55@Ulmix1"},
        {"O", "Err:V99-x", 11, "PMDGI BLO55@Ulmix1"},
    };
    for (const auto& c : cas) {
        brecom.regle("PMDGI", {c.pmdgi});
        brecom.regle("BLO", {c.blo});
        const qsizetype avant = brecom.requetesRecues().size();
        Ouvre("55");
        EXPECT_EQ(Etat(), kFerme) << c.pmdgi << c.blo;
        EXPECT_TRUE(panneaux.MsgTampon().startsWith(Message(c.message))) << c.pmdgi << c.blo;
        EXPECT_EQ(panneaux.CouleurMsgTampon(), PanneauxTampon::kRouge);
        EXPECT_EQ(brecom.requetesRecues().mid(avant).join(' '), c.requetes);
    }
    EXPECT_EQ(panneaux.MsgTampon(), Message(11) + " 55  Err:V99-x");
    EXPECT_EQ(DernierBL(), "<aucun>");
    EXPECT_TRUE(ZoneContient(" le dialogue 'I' est refusé par le HOST"));
    EXPECT_TRUE(ZoneContient(" Erreur à l'ouverture du BL n° 55  OK "));
    EXPECT_EQ(t.op.zone.count("TdailIrefuseParHOST"), 2);
    EXPECT_EQ(t.op.zone.count("TouvreBLrefusHOST"), 2);
}

TEST_F(BonsLivraisonTest, AReturnWithoutTheHostKeepsOrderReceptionDisabledUntilClosed)
{
    Ouvre("77");
    EXPECT_EQ(Etat(), "01-77|1000");
    EXPECT_FALSE(bons.TypeActif(BonsLivraison::kReception));
    EXPECT_TRUE(bons.TypeActif(BonsLivraison::kRetour));
    EXPECT_EQ(bons.CouleurSaisieCode(), 0xC0FFC0u);
    EXPECT_EQ(panneaux.MsgTampon(), Message(32) + " 77");
    bons.Bt_Ferme_BL_Click();
    EXPECT_EQ(Etat(), kFerme);
    EXPECT_TRUE(bons.TypeActif(BonsLivraison::kReception));
    EXPECT_EQ(panneaux.MsgTampon(), Message(16) + " 77");
    EXPECT_TRUE(brecom.requetesRecues().isEmpty());

    // A resumed return is refused, in the label and in a critical box.
    bons.Chk_RepriseBL_Click(true);
    Ouvre("78");
    EXPECT_EQ(Etat(), kFerme);
    EXPECT_EQ(panneaux.MsgTampon(), Message(4));
    ASSERT_EQ(t.op.prompts.size(), 1);
    EXPECT_EQ(t.op.prompts[0].icon, MsgIcon::Critical);

    // Reported to the HOST by the parameter.
    s().Params().RetourInvendusVersHost = "O";
    Ouvre("79");
    EXPECT_EQ(Etat(), "01-79|1100");
    EXPECT_EQ(brecom.requetesRecues(), (QStringList{"PMDGI", "BLO79@Ulmix1"}));

    // A silent close writes nothing and sends nothing.
    const QString zone = t.op.zone;
    bons.FermeBL("79", true);
    EXPECT_EQ(Etat(), kFerme);
    EXPECT_EQ(t.op.zone, zone);
    EXPECT_EQ(brecom.requetesRecues().size(), 2);
}

TEST_F(BonsLivraisonTest, AnOrderReceptionLeftOpenTodayIsResumedWithoutReopening)
{
    ASSERT_TRUE(platform::SettingsStore::SaveSetting("VBulmix", "BL", "numDernierBLok", "456"));
    const QString maintenant = platform::SqlDateTime(QDateTime::currentDateTime());
    const QString hier = platform::SqlDateTime(QDateTime::currentDateTime().addDays(-1));
    for (const auto& [date, type, bl] : {std::tuple{hier, "1", "456"}, std::tuple{maintenant, "1", "456"},
                                         std::tuple{maintenant, "9", "456"}, std::tuple{maintenant, "1", "456"},
                                         std::tuple{maintenant, "9", "457"}, std::tuple{maintenant, "5-O", "456"}})
        InsereLigne(s().BaseDAO, "JnlReceptionProduits", {{"Date", date}, {"TypeReception", type}, {"nBL", bl}});

    t.op.boxAnswers << MsgAnswer::Yes;
    bons.Opt_TypeLivraison_Click(BonsLivraison::kReception);
    ASSERT_EQ(t.op.prompts.size(), 1);
    EXPECT_EQ(t.op.prompts[0].buttons, MsgButtons::YesNo);
    EXPECT_TRUE(t.op.prompts[0].text.startsWith(Message(74) + " (n°456 du ")) << t.op.prompts[0].text.toStdString();
    EXPECT_TRUE(t.op.prompts[0].text.endsWith(")\r\n" + Message(75)));
    EXPECT_EQ(Etat(), "01-456|1101");
    EXPECT_EQ(brecom.requetesRecues(), QStringList{"PMDGI"});
    EXPECT_EQ(panneaux.MsgTampon(), Message(9) + " 456");

    // Closed as many times as opened: no question.
    bons.Bt_Ferme_BL_Click();
    InsereLigne(s().BaseDAO, "JnlReceptionProduits", {{"Date", maintenant}, {"TypeReception", "9"}, {"nBL", "456"}});
    bons.Opt_TypeLivraison_Click(BonsLivraison::kRetour);
    bons.Opt_TypeLivraison_Click(BonsLivraison::kReception);
    EXPECT_EQ(t.op.prompts.size(), 1);
    EXPECT_EQ(brecom.requetesRecues(), (QStringList{"PMDGI", "BLF456@Ulmix1"}));

    // The resume box alone fills an empty number from the last note opened.
    bons.Chk_RepriseBL_Click(true);
    EXPECT_EQ(bons.NumBL(), "456");
}

} // namespace

} // namespace bons_livraison_test
