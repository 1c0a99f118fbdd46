#include "peers/productbase/TarvexStandIn.h"
#include "platform/settings/SettingsStore.h"
#include "station/core/Md5.h"
#include "station/core/RechercheProduit.h"
#include "station/core/Station.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>

namespace recherche_produit_test {

using peers::PageTarvex;
using peers::TarvexStandIn;

namespace {

PageTarvex page(const QByteArray& corps, PageTarvex::Mode mode = PageTarvex::Normale, int delaiMs = 0)
{
    PageTarvex p;
    p.corps = corps;
    p.mode = mode;
    p.delaiMs = delaiMs;
    return p;
}

// Member order matters: s and web are references into the station that t owns, so t has to be
// built first, and the constructor body needs them all ready.
class RechercheProduitTest : public ::testing::Test {
protected:
    RechercheProduitTest()
    {
        EXPECT_TRUE(platform::SettingsStore::SaveSetting("VBulmix", "TARVEX", "MotCleProduits", TarvexStandIn::MotCleParDefaut));
        EXPECT_NE(tarvex.ecoute(), 0);
        s.Params().URLProduits = tarvex.adresse();
        s.Params().PaysClient = "FR";
        // Both codes are stored in small letters on purpose: the request tests expect CLI01 and
        // INST7, which shows that the lookup turns them into capitals.
        s.Params().EcritParamBrecom("GENERAL", "CodeProspect", "cli01", "");
        s.Params().EcritParamBrecom("GENERAL", "CodeInstallation", "inst7", "");
        s.Freres().ConnexionInternetOk = true;
        // Each call is kept in order, so a test can tell "hidden once" (a list holding one false)
        // from "not touched" (an empty list).
        s.Freres().AfficheImageInternet = [this](bool visible) { images << visible; };
        // Well above the 400 ms of the slow page, so that only the tests that lower this limit run
        // into it.
        web.DelaiMaxPageMs = 5000;
    }

    // The customer code starts empty on each call, which makes the lookup take it from
    // CodeProspect. Tests about the customer code itself call RechercheProduitInternet directly.
    QString cherche(const QString& cip, FicheProduit& fiche)
    {
        QString client;
        return web.RechercheProduitInternet("FR", cip, client, fiche);
    }

    TestStation t{1, TestStation::Temps::Reel};
    Station& s = *t.station;
    RechercheProduit& web = s.Web();
    TarvexStandIn tarvex;
    QList<bool> images;
};

// Gives recognisable old values to a few fields. After a lookup, "ancien" and 7 still in place
// mean that the record was left alone; blanks or new values mean that it was rewritten.
FicheProduit ficheRemplie()
{
    FicheProduit f;
    f.Cip = "ancien";
    f.Libelle = "ancien";
    f.Largeur = 7;
    f.Automatisable = "Y";
    f.HistoModif = "ancien";
    return f;
}

} // namespace

// Both settings are checked before anything is sent: the request count stays at 0 over the three
// calls, the record keeps its old values and the Internet image is not touched.
TEST_F(RechercheProduitTest, WarnsAtOnceWithoutAddressOrLink)
{
    FicheProduit fiche = ficheRemplie();
    s.Params().URLProduits.clear();
    EXPECT_EQ(cherche("3597552", fiche), "Avt: connexion Internet non paramétrée");

    s.Params().URLProduits = tarvex.adresse();
    s.Freres().ConnexionInternetOk = false;
    EXPECT_EQ(cherche("3597552", fiche), "Avt: pas connexion Tarvex (Internet)");

    // The address is checked first, even with the link down.
    s.Params().URLProduits.clear();
    EXPECT_EQ(cherche("3597552", fiche), "Avt: connexion Internet non paramétrée");

    EXPECT_EQ(tarvex.nbRequetes(), 0);
    EXPECT_EQ(fiche.Libelle, "ancien");
    EXPECT_TRUE(images.isEmpty());
}

// A missing word is a matter of settings and not of the line, so the link flag stays true and a
// later lookup is not blocked by it.
TEST_F(RechercheProduitTest, WithoutTheKeyWordNothingIsSent)
{
    EXPECT_TRUE(platform::SettingsStore::DeleteSetting("VBulmix", "TARVEX", "MotCleProduits"));
    FicheProduit fiche;
    EXPECT_EQ(cherche("3597552", fiche), "Avt: clé Tarvex non paramétrée");
    EXPECT_EQ(tarvex.nbRequetes(), 0);
    EXPECT_TRUE(s.Freres().ConnexionInternetOk);
}

// The key is the MD5, in capital hexadecimal, of customer code, word and CIP joined without
// separators. Country and machine code travel in the request but are not hashed, so the change
// from FR to BE does not alter the key; the change of customer code does.
TEST_F(RechercheProduitTest, RequestLayoutAndKey)
{
    tarvex.fiche("3597552", page("Status=Ok<br>Cip=3597552<br>"));
    FicheProduit fiche;
    QString client;
    EXPECT_EQ(web.RechercheProduitInternet("FR", "3597552", client, fiche), "Ok");
    // The customer code used comes back, from CodeProspect in capitals.
    EXPECT_EQ(client, "CLI01");
    // MD5 of "CLI01" + word + "3597552", computed apart from the station's code.
    const QString key = "996C2D70BE91080698E00858022EE887";
    EXPECT_EQ(TarvexStandIn::cle("CLI01", TarvexStandIn::MotCleParDefaut, "3597552"), key);
    ASSERT_EQ(tarvex.nbRequetes(), 1);
    // The whole request is compared, so the order of the parameters and the spelling of their
    // names are fixed by this test.
    EXPECT_EQ(tarvex.requetes().first(),
              "/AccesProd.php?Funct=ReadProd&Pays=FR&Cip=3597552&CodeClient=CLI01&CodeMachine=INST7&Key=" + key);

    // A customer code passed by the caller is used as it is.
    client = "Pharma1";
    EXPECT_EQ(web.RechercheProduitInternet("BE", "3597552", client, fiche), "Ok");
    // The mixed case survives: capitals are applied to the code read from the settings, not to one
    // given by the caller.
    EXPECT_EQ(client, "Pharma1");
    EXPECT_EQ(tarvex.requetes().last(),
              "/AccesProd.php?Funct=ReadProd&Pays=BE&Cip=3597552&CodeClient=Pharma1&CodeMachine=INST7&Key=" +
                  MD5Texte(QString("Pharma1") + TarvexStandIn::MotCleParDefaut + "3597552"));
}

// An unencoded & would begin a new parameter and an unencoded # would cut off the rest of the
// query. A space has to become %20 and a plus %2B, and é goes out as its two UTF-8 bytes, %C3%A9.
// The path of the base address is kept, with one slash put before the page name.
TEST_F(RechercheProduitTest, ValuesArePercentEncoded)
{
    // A base address with a path of its own; values with URL delimiters and accents.
    s.Params().URLProduits = tarvex.adresse() + "/tarvex";
    tarvex.pageParDefaut(page("Status=Ok<br>"));
    FicheProduit fiche;
    QString client = QString::fromUtf8("A&B C+é");
    EXPECT_EQ(web.RechercheProduitInternet("F R", "12'4#5", client, fiche), "Ok"); // the stand-in accepted the key
    ASSERT_EQ(tarvex.nbRequetes(), 1);
    const QString q = tarvex.requetes().first();
    EXPECT_TRUE(q.startsWith("/tarvex/AccesProd.php?Funct=ReadProd&Pays=F%20R&Cip=12%274%235&"
                             "CodeClient=A%26B%20C%2B%C3%A9&CodeMachine=INST7&Key="))
        << q.toStdString();
}

// The page registered for this CIP says Ok, yet it is not served, because the key made from the
// wrong word does not match. The refusal comes back like any other status and the record stays as
// it was.
TEST_F(RechercheProduitTest, AWrongKeyWordIsRefusedByTheService)
{
    EXPECT_TRUE(platform::SettingsStore::SaveSetting("VBulmix", "TARVEX", "MotCleProduits", "mauvais"));
    tarvex.fiche("3597552", page("Status=Ok<br>"));
    FicheProduit fiche = ficheRemplie();
    EXPECT_EQ(cherche("3597552", fiche), "Cle invalide");
    EXPECT_EQ(fiche.Libelle, "ancien");
}

// Starts from a filled record so that a field the lookup forgot to write would show its old value.
// The page mixes clean values with awkward ones: decimals, a unit stuck to a number, a number
// behind a word, a zero date, flags in small letters, unknown or empty.
TEST_F(RechercheProduitTest, AFullRecord)
{
    const QList<QPair<QString, QString>> champs = {
        {"Status", "Ok"},
        {"CodePays", "FR"},
        {"Cip", "3597552"},
        {"Cip2", "3400935975523"},
        {"CodeAppel2", "DOLI500"},
        {"Libelle", QString::fromUtf8("DOLIPRANE 500MG GÉLULES")},
        {"Largeur", "85.6"},
        {"Longueur", "120.5"},
        {"Hauteur", " 30mm"},
        {"Poids", "environ 20"},
        {"DateModifMesure", "00/00/0000 00:00:00"},
        {"TrailBre2P", "T1"},
        {"TrailBre2G", "T2"},
        {"PuissancePreconise", "3"},
        {"TempsPreconise", "250"},
        {"Automatisable", "y"},
        {"Robotisable", "N"},
        {"InFrigo", "Y"},
        {"Generique", "oui"},
        {"Laboratoire", "SANOFI"},
        {"CodeEquivGNR", "G12"},
        {"Fragile", "Y"},
        {"NSFP", ""},
        {"RemplacerPar", "3597553"},
        {"SensIntroduction", "L"},
        {"IndiceFiabilite", "-2.5"},
        {"DateModif", "12/03/2024"},
        {"HistoModif", "mesure robot"},
    };
    tarvex.fiche("3597552", page(TarvexStandIn::page(champs)));
    FicheProduit f = ficheRemplie();
    EXPECT_EQ(cherche("3597552", f), "Ok");
    EXPECT_EQ(f.CodePays, "FR");
    EXPECT_EQ(f.Cip, "3597552");
    EXPECT_EQ(f.Cip2, "3400935975523");
    EXPECT_EQ(f.CodeAppel2, "DOLI500");
    EXPECT_EQ(f.Libelle, QString::fromUtf8("DOLIPRANE 500MG GÉLULES")); // Latin-1 page
    // Numbers are read from the start of the text and then rounded: "85.6" gives 86, " 30mm" gives
    // 30, and "environ 20" gives 0 because it does not begin with a number.
    EXPECT_EQ(f.Largeur, 86);
    EXPECT_EQ(f.Longueur, 120); // a half to the even neighbour
    EXPECT_EQ(f.Hauteur, 30);
    EXPECT_EQ(f.Poids, 0);
    // The all-zero date is replaced by 01/01/2000, while an ordinary one, such as DateModif below,
    // is kept as text.
    EXPECT_EQ(f.DateModifMesure, "01/01/2000");
    EXPECT_EQ(f.TrailBre2P, "T1");
    EXPECT_EQ(f.TrailBre2G, "T2");
    EXPECT_EQ(f.PuissancePreconise, "3");
    EXPECT_EQ(f.TempsPreconise, "250");
    EXPECT_EQ(f.Automatisable, "Y");
    EXPECT_EQ(f.Robotisable, "N");
    EXPECT_EQ(f.InFrigo, "Y");
    // A flag is Y for "Y" or "y"; "oui" here and the empty NSFP below both end as N.
    EXPECT_EQ(f.Generique, "N");
    EXPECT_EQ(f.Laboratoire, "SANOFI");
    EXPECT_EQ(f.CodeEquivGNR, "G12");
    EXPECT_EQ(f.Fragile, "Y");
    EXPECT_EQ(f.NSFP, "N");
    EXPECT_EQ(f.RemplacerPar, "3597553");
    EXPECT_EQ(f.SensIntroduction, "L");
    EXPECT_EQ(f.IndiceFiabilite, -2);
    EXPECT_EQ(f.DateModif, "12/03/2024");
    EXPECT_EQ(f.DateMAJImg, "01/01/2000"); // absent
    EXPECT_EQ(f.HistoModif, "mesure robot");
}

// An Ok answer replaces the whole record and is not merged into it: fields the page leaves out
// lose their old values, so Automatisable goes from Y to N and Cip from "ancien" to empty.
TEST_F(RechercheProduitTest, AStatusAndAWidthOnly)
{
    tarvex.fiche("3597552", page("Status=Ok<br>Largeur=85.6<br>"));
    FicheProduit f = ficheRemplie();
    EXPECT_EQ(cherche("3597552", f), "Ok");
    EXPECT_EQ(f.Largeur, 86);
    EXPECT_EQ(f.Automatisable, "N");
    EXPECT_EQ(f.Robotisable, "N");
    EXPECT_EQ(f.Cip, "");
    EXPECT_EQ(f.Libelle, "");
    EXPECT_EQ(f.HistoModif, "");
    // The two absent dates differ: this one stays empty, while DateMAJImg falls back to
    // 01/01/2000.
    EXPECT_EQ(f.DateModifMesure, "");
    EXPECT_EQ(f.DateMAJImg, "01/01/2000");
    EXPECT_EQ(f.Longueur, 0);
}

// Only the exact text "Ok" lets the fields through. With "ok" the page's Libelle=X is ignored, and
// the status is handed back for the caller to deal with. The link stays up, since the service did
// answer.
TEST_F(RechercheProduitTest, OtherStatusesComeBackAndLeaveTheRecord)
{
    FicheProduit f = ficheRemplie();
    EXPECT_EQ(cherche("0000000", f), "Inconnu"); // the stand-in's answer for an unknown CIP
    tarvex.fiche("3597552", page("Status=ok<br>Libelle=X<br>"));
    EXPECT_EQ(cherche("3597552", f), "ok"); // exact case
    EXPECT_EQ(f.Libelle, "ancien");
    EXPECT_EQ(f.Largeur, 7);
    EXPECT_TRUE(s.Freres().ConnexionInternetOk);
}

// An absent status and an empty one are handled alike: the page text comes back whole behind "Err:
// brut=", so the operator can see what the service sent.
TEST_F(RechercheProduitTest, APageWithoutStatusIsReturnedRaw)
{
    tarvex.fiche("1", page("<html>erreur interne</html>"));
    tarvex.fiche("2", page("Status=<br>Cip=2<br>"));
    FicheProduit f = ficheRemplie();
    EXPECT_EQ(cherche("1", f), "Err: brut=<html>erreur interne</html>");
    EXPECT_EQ(cherche("2", f), "Err: brut=Status=<br>Cip=2<br>");
    EXPECT_EQ(f.Libelle, "ancien");

    // The body of an HTTP error is still the service's answer.
    PageTarvex p = page("Status=Maintenance<br>");
    p.statutHttp = 503;
    tarvex.fiche("3", p);
    EXPECT_EQ(cherche("3", f), "Maintenance");
}

// Receiving no text at all counts as a lost link, unlike an unreadable page: the flag is cleared
// and the Internet image is hidden once.
TEST_F(RechercheProduitTest, AnEmptyPageTakesTheLinkDown)
{
    tarvex.fiche("3597552", page(""));
    FicheProduit f = ficheRemplie();
    EXPECT_EQ(cherche("3597552", f), "Err: liaison impossible");
    EXPECT_FALSE(s.Freres().ConnexionInternetOk);
    EXPECT_EQ(images, QList<bool>{false});
    EXPECT_EQ(f.Libelle, "ancien");

    // Until VBbrelith reports the link up again, nothing more is sent.
    tarvex.fiche("3597552", page("Status=Ok<br>"));
    EXPECT_EQ(cherche("3597552", f), "Avt: pas connexion Tarvex (Internet)");
    // Still 1: the second lookup stopped at the flag, although a good page was waiting for it.
    EXPECT_EQ(tarvex.nbRequetes(), 1);
    s.Freres().ConnexionInternetOk = true;
    EXPECT_EQ(cherche("3597552", f), "Ok");
}

// The 50 ms timer falls inside the 400 ms wait. It can only fire if the lookup lets this thread's
// events run while it waits for the page.
TEST_F(RechercheProduitTest, ASlowAnswerIsWaitedForWithEventsFlowing)
{
    tarvex.fiche("3597552", page("Status=Ok<br>Largeur=50<br>", PageTarvex::Lente, 400));
    bool timerRan = false;
    QTimer::singleShot(50, [&] { timerRan = true; });
    FicheProduit f;
    EXPECT_EQ(cherche("3597552", f), "Ok");
    EXPECT_TRUE(timerRan);
    EXPECT_EQ(f.Largeur, 50);
}

// Covers an answer that comes too late and one that does not come. Two limits of 300 ms make about
// 600 ms, whereas waiting for the first page alone would take 5000, so the bound of 4000 tells the
// two behaviours apart.
TEST_F(RechercheProduitTest, NoAnswerEndsOnOurTimeOut)
{
    web.DelaiMaxPageMs = 300;
    tarvex.fiche("1", page("Status=Ok<br>", PageTarvex::Lente, 5000));
    tarvex.fiche("2", page("", PageTarvex::Muette));
    FicheProduit f;
    QElapsedTimer chrono;
    chrono.start();
    EXPECT_EQ(cherche("1", f), "Err: liaison impossible");
    // The first failure took the link down; without this the second lookup would return the "pas
    // connexion" warning and test nothing.
    s.Freres().ConnexionInternetOk = true;
    EXPECT_EQ(cherche("2", f), "Err: liaison impossible");
    EXPECT_LT(chrono.elapsed(), 4000);
    EXPECT_TRUE(t.op.zone.contains("pas de réponse de 127.0.0.1")) << t.op.zone.toStdString();
}

TEST_F(RechercheProduitTest, ADroppedConnectionOrNoServerIsNothingReceived)
{
    tarvex.fiche("1", page("", PageTarvex::Coupure));
    FicheProduit f;
    EXPECT_EQ(cherche("1", f), "Err: liaison impossible");

    // A port nobody listens on.
    quint16 port = 0;
    {
        // The system picks a free port for the probe. The inner block then closes it, so nothing
        // listens there when the lookup connects.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    s.Params().URLProduits = "127.0.0.1:" + QString::number(port); // no scheme: HTTP
    s.Freres().ConnexionInternetOk = true;
    EXPECT_EQ(cherche("1", f), "Err: liaison impossible");
    // The message names Qt's error and the host alone, which is what the operator needs to tell a
    // refusal from a time-out.
    EXPECT_TRUE(t.op.zone.contains("erreur ConnectionRefusedError de 127.0.0.1")) << t.op.zone.toStdString();
}

// Goes through the time-out and the dropped connection, since those paths write messages about the
// request, whose address carries the key.
TEST_F(RechercheProduitTest, NeitherTheWordNorTheAddressIsShown)
{
    web.DelaiMaxPageMs = 300;
    tarvex.fiche("1", page("", PageTarvex::Muette));
    tarvex.fiche("2", page("", PageTarvex::Coupure));
    FicheProduit f;
    cherche("1", f);
    s.Freres().ConnexionInternetOk = true;
    cherche("2", f);
    // Makes sure that messages were written; on an empty zone the checks below would pass without
    // proving anything.
    EXPECT_FALSE(t.op.zone.isEmpty());
    EXPECT_FALSE(t.op.zone.contains(TarvexStandIn::MotCleParDefaut));
    EXPECT_FALSE(t.op.zone.contains("Key="));
    EXPECT_FALSE(t.op.zone.contains("AccesProd"));
    for (const auto& p : t.op.prompts)
        EXPECT_FALSE(p.text.contains(TarvexStandIn::MotCleParDefaut));
}

// The test button looks up a CIP of its own, with country and customer taken from the settings. It
// shows the operator the same text that it returns: CIP, label and history for an Ok answer,
// otherwise the bare status.
TEST_F(RechercheProduitTest, TestButtonShowsTheResult)
{
    tarvex.fiche("3232018", page("Status=Ok<br>Cip=3232018<br>Libelle=ASPIRINE<br>HistoModif=cree<br>"));
    EXPECT_EQ(web.EssaiRecherche(), "3232018 ASPIRINE cree");
    ASSERT_EQ(t.op.prompts.size(), 1);
    EXPECT_EQ(t.op.prompts.last().text, "3232018 ASPIRINE cree");
    EXPECT_TRUE(tarvex.requetes().last().contains("&Pays=FR&Cip=3232018&CodeClient=CLI01&"));

    tarvex.fiche("3232018", page("Status=Bloque<br>"));
    EXPECT_EQ(web.EssaiRecherche(), "Bloque");
    EXPECT_EQ(t.op.prompts.last().text, "Bloque");
}

// A value runs from its name to the next <br> or to the end of the page, and is then trimmed. An
// equals sign inside it is kept, as in "A=B".
TEST(RechercheProduitChamps, FieldValues)
{
    const QString page = "Status=Ok<br>Cip=  123 <br>Libelle=A=B<br>Fin=dernier  ";
    EXPECT_EQ(RechercheProduit::ValeurChampWeb(page, "Status="), "Ok");
    EXPECT_EQ(RechercheProduit::ValeurChampWeb(page, "Cip="), "123");
    EXPECT_EQ(RechercheProduit::ValeurChampWeb(page, "Libelle="), "A=B");
    EXPECT_EQ(RechercheProduit::ValeurChampWeb(page, "Fin="), "dernier");
    EXPECT_EQ(RechercheProduit::ValeurChampWeb(page, "Absent="), "");
    EXPECT_EQ(RechercheProduit::ValeurChampWeb(page, "status="), ""); // exact case

    EXPECT_EQ(RechercheProduit::NombreWeb("85.6"), 86);
    // Halves go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. A number too big for 32
    // bits stops at the largest value instead of wrapping.
    EXPECT_EQ(RechercheProduit::NombreWeb("  2.5"), 2);
    EXPECT_EQ(RechercheProduit::NombreWeb("3.5"), 4);
    EXPECT_EQ(RechercheProduit::NombreWeb(".7"), 1);
    EXPECT_EQ(RechercheProduit::NombreWeb("12abc"), 12);
    EXPECT_EQ(RechercheProduit::NombreWeb("abc"), 0);
    EXPECT_EQ(RechercheProduit::NombreWeb(""), 0);
    EXPECT_EQ(RechercheProduit::NombreWeb("99999999999"), 2147483647);

    // Without a charset the bytes decide: C9 74 E9 is not valid UTF-8 and is read as Latin-1,
    // while C3 89 74 C3 A9 is read as UTF-8. A charset in the header wins, so C3 89 declared as
    // ISO-8859-1 gives two characters.
    EXPECT_EQ(RechercheProduit::TextePage("\xC9t\xE9", ""), QString::fromUtf8("Été"));
    EXPECT_EQ(RechercheProduit::TextePage("\xC3\x89t\xC3\xA9", ""), QString::fromUtf8("Été"));
    EXPECT_EQ(RechercheProduit::TextePage("\xC3\x89", "text/html; charset=ISO-8859-1"), QString::fromLatin1("\xC3\x89"));
    EXPECT_EQ(RechercheProduit::TextePage("\xC3\x89", "text/html; charset=\"UTF-8\""), QString::fromUtf8("É"));

    FicheProduit f = ficheRemplie();
    RechercheProduit::InitFicheProduit(f);
    EXPECT_EQ(f.Cip, "");
    EXPECT_EQ(f.Largeur, 0);
    // A blank record differs from an Ok page with missing fields: here both flags start at Y and
    // DateMAJImg is empty, while such a page gives N, N and 01/01/2000.
    EXPECT_EQ(f.Automatisable, "Y");
    EXPECT_EQ(f.Robotisable, "Y");
    EXPECT_EQ(f.InFrigo, "N");
    EXPECT_EQ(f.DateMAJImg, "");
}

} // namespace recherche_produit_test
