// Moves in flight: a command that moves boxes is recorded before it is sent and its record
// deleted with its outcome; a record left behind (the station killed, no answer, the base
// lost) is settled by the next emptying into a bin from the length it measured.

#include "station/boxes/MouvementsEnCours.h"

#include "station/boxes/ChargementGripper.h"
#include "station/boxes/ManipulationBoites.h"
#include "station/stock/Commandes.h"
#include "station/stock/Journaux.h"
#include "tests/support/ChangementTenu.h"
#include "tests/support/FixtureBoites.h"
#include "tests/support/TestBases.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mouvements_en_cours_test {

using peers::GripperReply;
namespace Op = gripper::GripperOp;

namespace {

const QString kCip = QStringLiteral("3400930000001");

// A GET's answer that comes long after the station's wait.
GripperReply Tardive()
{
    GripperReply r = GripperReply::WithStatus(0);
    r.DelayMs = 120000;
    return r;
}

// Station 1: shelves E (face 1), its exit Y-EJEC-01 and bin Z-POUB-01, the machine's cabinet
// M; the boxes are 60 long.
class MouvementsEnCoursTest : public FixtureBoites {
protected:
    MouvementsEnCoursTest() : FixtureBoites("me")
    {
        BrancheErreursEtJournaux(st());
        GeometrieGripper();
        Portee();
        magasin.Meuble(QStringLiteral("E"), QStringLiteral("E"), 1, 500);
        magasin.Meuble(QStringLiteral("Y"), QStringLiteral("S"), 1, 0);
        magasin.Meuble(QStringLiteral("Z"), QStringLiteral("S"), 1, 0);
        magasin.Goulotte(QStringLiteral("Y-EJEC-01"), 2100, 700, 300, 100);
        magasin.Goulotte(QStringLiteral("Z-POUB-01"), 2500, 900, 400, 100);
        magasin.Produit(kCip, 60, 30, 60);
        magasin.PosAuto(kCip, QStringLiteral("M"), 1, 2, 4, 1, 10, QStringLiteral("2026-01-01"));
    }

    qint32 Boite(const QString& zone, const QString& lieu, qint32 posX, qint32 posY, qint32 longueur = 60)
    {
        return magasin.Boite({{QStringLiteral("Cip"), kCip},
                              {QStringLiteral("Largeur"), 60},
                              {QStringLiteral("Longueur"), longueur},
                              {QStringLiteral("Hauteur"), 30},
                              {QStringLiteral("Zone"), zone},
                              {QStringLiteral("Lieu"), lieu},
                              {QStringLiteral("PosX"), posX},
                              {QStringLiteral("PosZ"), 1020},
                              {QStringLiteral("Face"), 1},
                              {QStringLiteral("PosY"), posY},
                              {QStringLiteral("histodepl"), QStringLiteral("/T")}});
    }
    // An order line of the product for station 1, taken by it ("00"); its IndexDetail.
    qint32 LignePrise()
    {
        const QVariant ref = magasin.Insere(QStringLiteral("CdeZentete"), {{QStringLiteral("Priorite"), QStringLiteral("1")},
                                                                           {QStringLiteral("StatusCde"), QStringLiteral("01")}});
        return magasin
            .Insere(QStringLiteral("CdeZdetails"), {{QStringLiteral("RefCdeInterne"), ref},
                                                    {QStringLiteral("Cip"), kCip},
                                                    {QStringLiteral("QteD"), 1},
                                                    {QStringLiteral("QaSortirUlmix"), 1},
                                                    {QStringLiteral("QsortieUlmix"), 0},
                                                    {QStringLiteral("LigAtraiterPar"), 1},
                                                    {QStringLiteral("StatusLigneDetail"), QStringLiteral("00")},
                                                    {QStringLiteral("EtatDemande"), QStringLiteral("en cours")}})
            .toInt();
    }
    QStringList Rangee(qint32 index)
    {
        return Lignes(QStringLiteral("SELECT Zone, Lieu, PosX, PosY, histodepl FROM ULX_ListeProduits WHERE \"index\" = ?"),
                      {index});
    }
    QStringList Enregistrements()
    {
        return Lignes(QStringLiteral("SELECT Commande, indexBoite FROM ULX_MouvementsEnCours ORDER BY ID_mouvement"));
    }
    // The emptying into the bin, its EMPTY measuring longueur mm of boxes.
    QString VideDansPoubelle(float longueur)
    {
        peer->ScriptOnce(Op::EMPTY, {GripperReply::Measured(0, 0, longueur, 0)});
        QString poubelle;
        return boites.VideGripperDansPoubelle(true, poubelle);
    }
    // A move whose command left, its end unseen: recorded, then handed to the gripper program.
    qint64 Laisse(const Mouvement& m)
    {
        const qint64 numero = mouvements.Note(m);
        if (numero != 0) {
            const LienGripper::SuiviEnvoi suivi = mouvements.SuiviEnvoi(numero);
            EXPECT_TRUE(suivi.Avant().ok());
            suivi.Apres();
        }
        return numero;
    }
    // The moves of a GET from shelf E01 and of a PUTE onto shelf E02, left behind.
    qint64 GetLaisse(qint32 boite, qint32 longueur = 60)
    {
        Mouvement m;
        m.Commande = QStringLiteral("GET");
        m.Boites << BoiteEnMouvement{boite, longueur, QStringLiteral("E"), QStringLiteral("E01"), 1, 1200, 1020, 100, {}};
        return Laisse(m);
    }
    qint64 PuteLaissee(qint32 boite, qint32 longueur = 60)
    {
        Mouvement m;
        m.Commande = QStringLiteral("PUTE");
        m.Boites << BoiteEnMouvement{boite, longueur, QStringLiteral("E"), QStringLiteral("E02"), 1, 1300, 1020, 40,
                                     SuffixeHistoriquePose(60)};
        return Laisse(m);
    }
    // The emptying of boxes at exit Y-EJEC-01 for the order line, left behind.
    qint64 VidageSortieLaisse(const QList<qint32>& boitesVidees, qint64 indexDetail)
    {
        Mouvement m;
        m.Commande = QStringLiteral("EMPTY");
        for (const qint32 b : boitesVidees)
            m.Boites << BoiteEnMouvement{b, 60, {}, {}, 0, 0, 0, 0, {}};
        m.Lieu = QStringLiteral("Y-EJEC-01");
        m.IndexDetail = indexDetail;
        m.Sortie = QStringLiteral("01");
        m.Colonne = QStringLiteral("E01-1200");
        return Laisse(m);
    }
    // An order line taken with its record, and its emptying at the exit left behind with boite
    // aboard: the line, or 0 when a record could not be written.
    qint64 LigneEnSortieLaissee(qint32 boite)
    {
        const qint64 ligne = LignePrise();
        Mouvement prise;
        prise.Commande = QString::fromLatin1(kLigne);
        prise.IndexDetail = ligne;
        if (mouvements.Note(prise) == 0 || VidageSortieLaisse({boite}, ligne) == 0)
            return 0;
        return ligne;
    }
    // An emptying into the bin left behind, naming the rows aboard now: cut before it answered
    // (no measure), or once it had kept what it measured; or recorded, its command never sent
    // (the station stopped on its way to the bin).
    qint64 VidagePoubelleLaisse(std::optional<qint32> mesure = std::nullopt, bool envoye = true)
    {
        Mouvement m;
        m.Commande = QStringLiteral("EMPTY");
        m.Lieu = QStringLiteral("Z-POUB-01");
        for (const QString& r : Lignes(QStringLiteral("SELECT \"index\", Longueur FROM ULX_ListeProduits WHERE Zone = 'G'")))
            m.Boites << BoiteEnMouvement{r.section(QLatin1Char('|'), 0, 0).toInt(), r.section(QLatin1Char('|'), 1, 1).toInt(),
                                         {}, {}, 0, 0, 0, 0, {}};
        const qint64 numero = envoye ? Laisse(m) : mouvements.Note(m);
        if (numero != 0 && mesure) {
            EXPECT_TRUE(mouvements.NoteLongueurVue(numero, *mesure));
        }
        return numero;
    }
    // The answer of a command the station gave up, met before the next emptying's own.
    void ReponseTardive(std::int32_t opCode, std::int32_t status, float longueur)
    {
        gripper::T_Gripper_Operation tardive;
        tardive.OpCode = opCode;
        tardive.Status = status;
        tardive.Packs_OnGripper.Packs[0].Length = longueur;
        peer->PutStaleReply(tardive);
    }
    // Another station's change held while `pendant` runs (see PendantChangementTenu).
    void PendantAutreStation(const QString& sql, const std::function<void()>& pendant)
    {
        EXPECT_EQ(PendantChangementTenu(ts.databasePath, sql, {}, pendant), QString());
    }
    // How many lines of the message zone hold a text.
    qsizetype Fois(const QString& texte) const { return zone().count(texte); }

    ManipulationBoites boites{robot};
    MouvementsEnCours mouvements{st()};
};

} // namespace

TEST(CorrectionNbBoites, CountFromTheMeasuredLength)
{
    struct Cas {
        qint32 n, longueur, a, attendu;
        bool corrige;
    };
    const Cas cas[] = {
        {4, 190, 60, 3, true},  // 3.55 x 60 = 213 > 190: 190 / 60 + 0.5 = 3.67
        {4, 240, 60, 4, false}, // 213 <= 240 <= 267
        {4, 213, 60, 4, true},  // 0.45 in single precision: 3.55000001 x 60 is just above 213
        {4, 300, 60, 5, true},  // longer than 4.45 boxes
        {1, 10, 60, 1, false},  // a run of one is never corrected
        {4, -1, 60, 4, false},  // nothing measured
        {4, 0, 60, 0, true},    // nothing seen: nothing out
        {1, 0, 60, 0, true},
        {4, 190, 0, 4, false},  // no box length to count in
        {3, 10, 60, 1, true},   // far below one box: still one
    };
    for (const Cas& c : cas) {
        bool corrige = false;
        EXPECT_EQ(NbBoitesVidees(c.n, c.longueur, c.a, corrige), c.attendu)
            << c.n << "x" << c.a << " at " << c.longueur;
        EXPECT_EQ(corrige, c.corrige) << c.n << "x" << c.a << " at " << c.longueur;
    }
}

// Each kind of move left behind, settled from what the emptying measured beside the boxes the
// base has aboard: taken or not, put or not, out at the exit or not, and a length that tells
// neither.
TEST_F(MouvementsEnCoursTest, AMoveLeftBehindIsSettledFromTheLengthTheEmptyingMeasured)
{
    struct Cas {
        const char* nom;
        const char* commande;
        bool autreABord; // another box aboard, its row a gripper's
        float mesure;
        // The moved box's row afterwards (Zone|Lieu|PosX|PosY|histodepl), empty when it went.
        const char* rangee;
        const char* ligne; // the order line's status|state|station|left|served, for an EMPTY at the exit
        const char* message;
        // The status of the GET's own late answer, which the link met before the emptying.
        std::optional<std::int32_t> reponseTardive = std::nullopt;
    };
    const Cas cas[] = {
        {"GET taken", "GET", false, 58, "", nullptr, "GET interrompu (E01-1200) boite(s) %1: 58 mm vus sur le gripper --> boite(s) prise(s)"},
        {"GET not taken", "GET", false, 0, "E|E01|1200|100|/T", nullptr, "--> boite(s) restée(s) à leur place"},
        {"GET beside another, not taken", "GET", true, 61, "E|E01|1200|100|/T", nullptr, "restée(s) à leur place"},
        {"GET beside another, taken", "GET", true, 119, "", nullptr, "prise(s), parties avec le vidage"},
        {"PUTE done", "PUTE", false, 0, "E|E02|1300|40|/T/G00060", nullptr, "--> boite(s) posée(s)"},
        {"PUTE not done", "PUTE", false, 60, "", nullptr, "restée(s) sur le gripper, parties avec le vidage"},
        {"PUTA into the machine", "PUTA", false, 0, "", nullptr, "--> boite(s) posée(s)"},
        {"EMPTY at the exit done", "EMPTY", false, 0, "", "01|Ok|0|0|1", "--> boite(s) sortie(s) 01"},
        {"EMPTY at the exit not done", "EMPTY", false, 60, "", "00|Err:E03-defaut vide gripper (EMPTY interrompu)|0|1|0",
         "restée(s) sur le gripper"},
        {"undecided", "GET", false, 30, "E|E01|1200|100|/T", nullptr, "pour 0 ou 60 mm attendus, à vérifier: E01-1200 boite(s) %1"},
        // Where the length tells nothing, the GET's own late answer does.
        {"undecided, answered taken", "GET", false, 30, "", nullptr, "réponse tardive du GET interrompu: status=0", 0},
        // An answer of no box after the GET was cut tells nothing: the box may be aboard.
        {"undecided, answered no box", "GET", false, 30, "E|E01|1200|100|/T", nullptr,
         "pour 0 ou 60 mm attendus, à vérifier: E01-1200 boite(s) %1", -7},
        // An ejection cut before its boxes reached the exit: its line is released.
        {"line left taken", "LIGNE", false, 0, "", "00|Err: éjection interrompue|0|1|0", "éjection interrompue de la ligne"},
        // The line an ejection serves now is no line left behind.
        {"line being served", "LIGNE", false, 0, "", "00|en cours|1|1|0", "Efface tous les produits"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
        Exec(QStringLiteral("DELETE FROM CdeZdetails"));
        Exec(QStringLiteral("UPDATE posauto SET Stock = 4"));
        ts.op.zone.clear();
        const QString commande = QString::fromLatin1(c.commande);
        const bool get = commande == QLatin1String("GET");
        const qint32 boite = get ? Boite(QStringLiteral("E"), QStringLiteral("E01"), 1200, 100)
                                 : Boite(QStringLiteral("G"), QString(), 0, 60);
        if (c.autreABord)
            Boite(QStringLiteral("G"), QString(), 0, 140);
        Mouvement m;
        m.Commande = commande;
        if (get) {
            m.Boites << BoiteEnMouvement{boite, 60, QStringLiteral("E"), QStringLiteral("E01"), 1, 1200, 1020, 100, {}};
        } else if (commande == QLatin1String("PUTE")) {
            m.Boites << BoiteEnMouvement{boite, 60, QStringLiteral("E"), QStringLiteral("E02"), 1, 1300, 1020, 40,
                                         SuffixeHistoriquePose(60)};
        } else if (commande == QLatin1String("PUTA")) {
            m.Boites << BoiteEnMouvement{boite, 60, QStringLiteral("A"), QStringLiteral("M0102"), 1, 1300, 1020, 0, {}};
            m.Supprime = true;
            m.NumPosAuto = Lignes(QStringLiteral("SELECT nPosAuto FROM posauto")).value(0).toInt();
        } else if (commande == QLatin1String(kLigne)) {
            m.IndexDetail = LignePrise();
        } else {
            m.Boites << BoiteEnMouvement{boite, 60, {}, {}, 0, 0, 0, 0, {}};
            m.Lieu = QStringLiteral("Y-EJEC-01");
            m.IndexDetail = LignePrise();
            m.Sortie = QStringLiteral("01");
            m.Colonne = QStringLiteral("E01-1200");
        }
        ASSERT_NE(Laisse(m), 0);
        const qint32 ejectees = st().Params().CptBoitesEjectees;
        const bool servie = std::string(c.nom) == "line being served";
        st().LigneEjectionEnCours = servie ? m.IndexDetail : 0;

        if (c.reponseTardive) {
            gripper::T_Gripper_Operation tardive;
            tardive.OpCode = Op::TEST_GET;
            tardive.Status = *c.reponseTardive;
            peer->PutStaleReply(tardive);
        }

        EXPECT_EQ(VideDansPoubelle(c.mesure), "Ok") << zone().toStdString();
        st().LigneEjectionEnCours = 0;
        EXPECT_EQ(Rangee(boite).join(QString()), QString::fromUtf8(c.rangee));
        Voit(QString::fromUtf8(c.message).replace(QStringLiteral("%1"), QString::number(boite)));
        // Settled once: nothing is left to settle, and what was aboard went into the bin.
        EXPECT_EQ(Enregistrements(), servie ? QStringList{QStringLiteral("LIGNE|0")} : QStringList());
        Exec(QStringLiteral("DELETE FROM ULX_MouvementsEnCours"));
        EXPECT_EQ(Lignes(QStringLiteral("SELECT count(*) FROM ULX_ListeProduits WHERE Zone = 'G'")), QStringList{"0"});
        if (c.ligne) {
            EXPECT_EQ(Lignes(QStringLiteral("SELECT StatusLigneDetail, EtatDemande, LigAtraiterPar, QaSortirUlmix, "
                                            "QsortieUlmix FROM CdeZdetails WHERE IndexDetail = ?"),
                             {m.IndexDetail}),
                      QStringList{QString::fromUtf8(c.ligne)});
            EXPECT_EQ(st().Params().CptBoitesEjectees, ejectees + (commande == QLatin1String("EMPTY") && c.mesure == 0 ? 1 : 0));
        }
        EXPECT_EQ(Lignes(QStringLiteral("SELECT Stock FROM posauto")),
                  QStringList{commande == QLatin1String("PUTA") ? QStringLiteral("5") : QStringLiteral("4")});
    }
}

// A command whose record, or the note that it is being sent, cannot be written is not sent; one
// answered is no longer in flight, whatever its answer, but for a time-out in one of its steps
// that left the program in error; that one, and one whose answer never came, stays so until an
// emptying settles it.
TEST_F(MouvementsEnCoursTest, OnlyACommandWhoseEndWasNotSeenLeavesItsRecord)
{
    ChargementGripper chargement(robot);
    struct Cas {
        const char* nom;
        std::vector<GripperReply> get; // the GET's answer; none: refused before it is sent
        const char* resultat;
        bool enregistrement;
        const char* refus = "BEFORE INSERT ON ULX_MouvementsEnCours";
        bool enErreur = false; // the program in ERROR after its answer
    };
    const Cas cas[] = {
        {"record refused", {}, "Err:X98-", false},
        {"its sending's note refused", {}, "Err:X98-", false, "BEFORE UPDATE OF Envoi ON ULX_MouvementsEnCours"},
        {"taken", {GripperReply::Measured(0, 60, 60, 0)}, "Ok", false},
        {"absent", {GripperReply::WithStatus(-6)}, "Avt:X23-", false},
        // The program gave up in a step of the GET, a drive silent: the box may be aboard.
        {"timed out in one of its steps", {GripperReply::WithStatus(-6013)}, "Err:X08-défaut gripper (status=-6013)",
         true, "", true},
        // The same code with the program back at rest: its data refused before anything moved.
        {"refused before any move", {GripperReply::WithStatus(-6004)}, "Err:X08-défaut gripper (status=-6004)", false},
        // The move ran to its end unmeasured: its record stays for the measure that follows.
        {"measured unsure", {GripperReply::WithStatus(gripper::GripperResult::MEASURE_UNSURE)}, "Ok", true},
        {"no answer", {Tardive()}, "Err:X08-défaut gripper (status=-99)", true},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
        Exec(QStringLiteral("DELETE FROM ULX_MouvementsEnCours"));
        const qint32 boite = Boite(QStringLiteral("E"), QStringLiteral("E01"), 1200, 0);
        const int gets = Requetes(Op::TEST_GET);
        if (c.get.empty()) {
            for (const QString& sql : testbases::RefusalTrigger(QStringLiteral("refus"), QString::fromLatin1(c.refus),
                                                                QStringLiteral("disque plein")))
                Exec(sql);
        } else {
            peer->ScriptOnce(Op::TEST_GET, c.get);
        }
        gripper::T_GSM etat;
        if (c.enErreur) {
            etat.State = Op::ERROR;
            etat.ErrorSinceRef = 1;
        }
        peer->SetState(etat);
        const QString r = chargement.Charge1BoiteDansGripper(boite);
        peer->SetState(gripper::T_GSM{});
        Exec(testbases::DropRefusal(QStringLiteral("refus"), true));
        EXPECT_TRUE(r.startsWith(QString::fromUtf8(c.resultat))) << r.toStdString();
        EXPECT_EQ(Requetes(Op::TEST_GET) - gets, c.get.empty() ? 0 : 1);
        EXPECT_EQ(Enregistrements(), c.enregistrement ? QStringList{QStringLiteral("GET|") + QString::number(boite)}
                                                      : QStringList());
    }
}

// A GET answered that its move ran to its end unmeasured, the box written aboard and its record
// kept, then an emptying into the bin that measures surely: its length seen, the box was aboard
// and is gone with the emptying; 0 mm, it never left its place and its row goes back there. The
// same answer read late (the station stopped before it came) weighs the same.
TEST_F(MouvementsEnCoursTest, AnUnsureGetIsSettledByTheBinsMeasure)
{
    ChargementGripper chargement(robot);
    struct Cas {
        const char* nom;
        bool tardive;
        float mesure;
        const char* rangee;
    };
    const Cas cas[] = {
        {"a length seen", false, 60, ""},
        {"0 mm seen", false, 0, "E|E01|1200|100|/T"},
        {"read late, a length seen", true, 60, ""},
        {"read late, 0 mm seen", true, 0, "E|E01|1200|100|/T"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        ts.op.zone.clear();
        Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
        Exec(QStringLiteral("DELETE FROM ULX_MouvementsEnCours"));
        const qint32 boite = Boite(QStringLiteral("E"), QStringLiteral("E01"), 1200, 100);
        if (c.tardive) {
            ASSERT_NE(GetLaisse(boite), 0);
            ReponseTardive(Op::TEST_GET, gripper::GripperResult::MEASURE_UNSURE, 0);
        } else {
            peer->ScriptOnce(Op::TEST_GET, {GripperReply::WithStatus(gripper::GripperResult::MEASURE_UNSURE)});
            ASSERT_EQ(chargement.Charge1BoiteDansGripper(boite), "Ok") << zone().toStdString();
            ASSERT_EQ(Rangee(boite).value(0).left(2), QStringLiteral("G|"));
            ASSERT_EQ(Enregistrements().size(), 1);
        }

        EXPECT_EQ(VideDansPoubelle(c.mesure), "Ok") << zone().toStdString();
        EXPECT_EQ(Rangee(boite).join(QString()), QString::fromUtf8(c.rangee)) << zone().toStdString();
        EXPECT_EQ(Fois(QStringLiteral("à vérifier")), 0) << zone().toStdString();
        EXPECT_EQ(Enregistrements(), QStringList());
    }
}

// A settling cut short (a write refused after the emptying measured and binned the boxes) is
// taken up by the next emptying with the first one's measure, never with its own, which no
// longer tells what those moves left aboard; an emptying whose measure could not even be kept
// leaves the moves before it to check.
TEST_F(MouvementsEnCoursTest, ASettlingCutShortIsTakenUpWithItsOwnMeasure)
{
    struct Cas {
        const char* nom;
        const char* commande;
        const char* refus; // the write refused during the first emptying
        float premiere;    // what the first emptying measured; the second measures nothing
        const char* rangee;
        const char* message;
    };
    const Cas cas[] = {
        {"GET taken, its settling refused", "GET", "BEFORE DELETE ON ULX_MouvementsEnCours", 58, "",
         "GET interrompu (E01-1200) boite(s) %1: 58 mm vus sur le gripper --> boite(s) prise(s)"},
        {"GET, the measure itself refused", "GET", "BEFORE UPDATE OF LongueurVue ON ULX_MouvementsEnCours", 58,
         "E|E01|1200|100|/T",
         "GET interrompu (E01-1200) boite(s) %1: 0 mm vus sur le gripper pour 0 ou 60 mm attendus, à vérifier"},
        // Still aboard at the first emptying: binned, never put, the machine's stock as it was.
        {"PUTA not done, its settling refused", "PUTA", "BEFORE DELETE ON ULX_MouvementsEnCours", 60, "",
         "PUTA interrompu (M0102-1300) boite(s) %1: 60 mm vus sur le gripper --> boite(s) restée(s) sur le gripper"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
        Exec(QStringLiteral("DELETE FROM ULX_MouvementsEnCours"));
        Exec(QStringLiteral("UPDATE posauto SET Stock = 4"));
        ts.op.zone.clear();
        const bool get = std::string(c.commande) == "GET";
        const qint32 boite = get ? Boite(QStringLiteral("E"), QStringLiteral("E01"), 1200, 100)
                                 : Boite(QStringLiteral("G"), QString(), 0, 60);
        if (get) {
            ASSERT_NE(GetLaisse(boite), 0);
        } else {
            Mouvement m;
            m.Commande = QStringLiteral("PUTA");
            m.Boites << BoiteEnMouvement{boite, 60, QStringLiteral("A"), QStringLiteral("M0102"), 1, 1300, 1020, 0, {}};
            m.Supprime = true;
            m.NumPosAuto = Lignes(QStringLiteral("SELECT nPosAuto FROM posauto")).value(0).toInt();
            ASSERT_NE(Laisse(m), 0);
        }
        for (const QString& sql :
             testbases::RefusalTrigger(QStringLiteral("refus"), QString::fromLatin1(c.refus), QStringLiteral("disque plein")))
            Exec(sql);
        const QString premiere = VideDansPoubelle(c.premiere);
        Exec(testbases::DropRefusal(QStringLiteral("refus")));
        EXPECT_TRUE(premiere.startsWith(QStringLiteral("Err:P98-"))) << premiere.toStdString();

        EXPECT_EQ(VideDansPoubelle(0), "Ok") << zone().toStdString();
        EXPECT_EQ(Rangee(boite).join(QString()), QString::fromUtf8(c.rangee));
        Voit(QString::fromUtf8(c.message).replace(QStringLiteral("%1"), QString::number(boite)));
        Voit(QStringLiteral("posée(s)"), false);
        EXPECT_EQ(Fois(QStringLiteral("interrompu (")), get ? 1 : 2) << zone().toStdString();
        EXPECT_EQ(Enregistrements(), QStringList());
        EXPECT_EQ(Lignes(QStringLiteral("SELECT Stock FROM posauto")), QStringList{QStringLiteral("4")});
    }
}

// Two boxes emptied at the exit for an order line, the emptying's end unseen; the next emptying
// into the bin finds one of them still aboard (stuck at the exit): neither all nor none went
// out, so the line stays taken by this station, named once; both boxes have left the gripper
// by now whatever happened, and their rows go.
TEST_F(MouvementsEnCoursTest, AnUndecidedEmptyingAtAnExitKeepsItsLineTaken)
{
    const qint32 a = Boite(QStringLiteral("G"), QString(), 0, 60);
    const qint32 b = Boite(QStringLiteral("G"), QString(), 0, 120);
    const qint64 ligne = LignePrise();
    Mouvement prise;
    prise.Commande = QString::fromLatin1(kLigne);
    prise.IndexDetail = ligne;
    ASSERT_NE(mouvements.Note(prise), 0);
    ASSERT_NE(VidageSortieLaisse({a, b}, ligne), 0);
    const qint32 ejectees = st().Params().CptBoitesEjectees;

    EXPECT_EQ(VideDansPoubelle(60), "Ok") << zone().toStdString();
    const QString etat = QStringLiteral("SELECT StatusLigneDetail, EtatDemande, LigAtraiterPar, QaSortirUlmix, QsortieUlmix "
                                        "FROM CdeZdetails WHERE IndexDetail = ?");
    EXPECT_EQ(Lignes(etat, {ligne}), QStringList{QStringLiteral("00|en cours|1|1|0")});
    EXPECT_EQ(Fois(QStringLiteral("à vérifier: Y-EJEC-01 boite(s) %1, %2").arg(a).arg(b)), 1) << zone().toStdString();
    Voit(QStringLiteral("éjection interrompue de la ligne"), false);
    EXPECT_EQ(st().Params().CptBoitesEjectees, ejectees);
    EXPECT_EQ(Enregistrements(), QStringList());
    EXPECT_EQ(Lignes(QStringLiteral("SELECT count(*) FROM ULX_ListeProduits")), QStringList{"0"});

    // Nothing is left to settle it later: it stays the operator's.
    EXPECT_EQ(VideDansPoubelle(0), "Ok");
    EXPECT_EQ(Lignes(etat, {ligne}), QStringList{QStringLiteral("00|en cours|1|1|0")});
    EXPECT_EQ(Fois(QStringLiteral("à vérifier")), 1);
}

// A PUTE of box A (60 mm) and a GET of box B both left behind: the measure is weighed against
// every combination of their outcomes. One combination fitting settles both; where two fit
// (boxes of the same length), each move they disagree on is to check: B's row stays on its
// shelf, and A's goes where the put would have left it, since A is no longer aboard either way.
TEST_F(MouvementsEnCoursTest, MovesLeftTogetherAreWeighedTogether)
{
    struct Cas {
        const char* nom;
        qint32 longueurB;
        float mesure;
        const char* rangeeA; // Zone|Lieu|PosX|PosY|histodepl, empty when gone
        const char* rangeeB;
        int aVerifier;
    };
    const Cas cas[] = {
        {"both done", 120, 120, "E|E02|1300|40|/T/G00060", "", 0},
        {"neither done", 120, 60, "", "E|E01|1200|100|/T", 0},
        {"A kept aboard, B taken", 120, 180, "", "", 0},
        {"A put, B not taken", 120, 0, "E|E02|1300|40|/T/G00060", "E|E01|1200|100|/T", 0},
        {"both done or neither", 60, 60, "E|E02|1300|40|/T/G00060", "E|E01|1200|100|/T", 2},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
        ts.op.zone.clear();
        const qint32 boiteA = Boite(QStringLiteral("G"), QString(), 0, 60);
        const qint32 boiteB = Boite(QStringLiteral("E"), QStringLiteral("E01"), 1200, 100, c.longueurB);
        ASSERT_NE(PuteLaissee(boiteA), 0);
        ASSERT_NE(GetLaisse(boiteB, c.longueurB), 0);

        EXPECT_EQ(VideDansPoubelle(c.mesure), "Ok") << zone().toStdString();
        EXPECT_EQ(Rangee(boiteA).join(QString()), QString::fromUtf8(c.rangeeA));
        EXPECT_EQ(Rangee(boiteB).join(QString()), QString::fromUtf8(c.rangeeB));
        EXPECT_EQ(Fois(QStringLiteral("à vérifier")), c.aVerifier) << zone().toStdString();
        EXPECT_EQ(Enregistrements(), QStringList());
        EXPECT_EQ(Lignes(QStringLiteral("SELECT count(*) FROM ULX_ListeProduits WHERE Zone = 'G'")), QStringList{"0"});
    }
}

// A row another station or the operator moved since its move was recorded is not moved by the
// settling: it is named to check and stays where it now is.
TEST_F(MouvementsEnCoursTest, ARowMovedSinceItsMoveStaysWhereItIs)
{
    struct Cas {
        const char* nom;
        bool get;
        const char* deplacement; // what happened to the row meanwhile
        float mesure;
        const char* rangee;
        // Another station's change, held open while the emptying settles, committed only once
        // the settling has read the row or waits for it.
        bool pendant = false;
    };
    const Cas cas[] = {
        {"GET taken, its row moved to another shelf", true, "UPDATE ULX_ListeProduits SET Lieu = 'E03'", 60,
         "E|E03|1200|100|/T"},
        {"GET taken, its row moved along its shelf", true, "UPDATE ULX_ListeProduits SET PosY = 300", 60,
         "E|E01|1200|300|/T"},
        {"PUTE done, its row stored elsewhere", false,
         "UPDATE ULX_ListeProduits SET Zone = 'E', Lieu = 'E05', PosX = 900, PosY = 0", 0, "E|E05|900|0|/T"},
        {"PUTE done, its row deleted", false, "DELETE FROM ULX_ListeProduits", 0, ""},
        {"GET taken, its row moved by another station meanwhile", true, "UPDATE ULX_ListeProduits SET Lieu = 'E03'", 60,
         "E|E03|1200|100|/T", true},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
        ts.op.zone.clear();
        const qint32 boite = c.get ? Boite(QStringLiteral("E"), QStringLiteral("E01"), 1200, 100)
                                   : Boite(QStringLiteral("G"), QString(), 0, 60);
        ASSERT_NE(c.get ? GetLaisse(boite) : PuteLaissee(boite), 0);
        if (c.pendant) {
            PendantAutreStation(QString::fromLatin1(c.deplacement),
                                [&] { EXPECT_EQ(VideDansPoubelle(c.mesure), "Ok") << zone().toStdString(); });
        } else {
            Exec(QString::fromLatin1(c.deplacement));
            EXPECT_EQ(VideDansPoubelle(c.mesure), "Ok") << zone().toStdString();
        }
        EXPECT_EQ(Rangee(boite).join(QString()), QString::fromUtf8(c.rangee));
        EXPECT_EQ(Fois(QStringLiteral("boite(s) %1 déplacée(s) depuis, à vérifier").arg(boite)), 1) << zone().toStdString();
        EXPECT_EQ(Enregistrements(), QStringList());
    }
}

// Another station holds the row of a box whose move the emptying settles (on a file, the whole
// base): the emptying waits for it, the operator told once what it waits for, and at the bound
// it ends in its error with the move still recorded, which the next emptying settles; a hold
// let go meanwhile lets the settling through.
TEST_F(MouvementsEnCoursTest, AnotherStationsHoldIsWaitedForBoundedAndTold)
{
    const QString mot = QStringLiteral(" base occupée par une autre station ou un autre programme : attente de ");
    for (const bool lacheAuMot : {false, true}) {
        SCOPED_TRACE(lacheAuMot ? "let go meanwhile" : "held past the bound");
        Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
        ts.op.zone.clear();
        const qint32 boite = Boite(QStringLiteral("E"), QStringLiteral("E01"), 1200, 100);
        ASSERT_NE(GetLaisse(boite), 0);
        {
            ChangementTenu autre(ts.databasePath,
                                 QStringLiteral("UPDATE ULX_ListeProduits SET histodepl = histodepl WHERE \"index\" = ?"),
                                 {boite});
            ASSERT_TRUE(autre.Tenu());
            ts.op.surMessage = [&](const QString& texte) {
                if (lacheAuMot && texte.contains(mot))
                    autre.Lache();
            };
            const QString resultat = VideDansPoubelle(60);
            const bool encoreTenue = autre.Tenu();
            ts.op.surMessage = {};
            EXPECT_EQ(autre.Fin(), QString());
            if (lacheAuMot) {
                EXPECT_EQ(resultat, "Ok") << zone().toStdString();
            } else {
                EXPECT_NE(resultat, "Ok") << zone().toStdString();
                EXPECT_TRUE(encoreTenue);
                EXPECT_TRUE(Enregistrements().contains(QStringLiteral("GET|%1").arg(boite)))
                    << Enregistrements().join(' ').toStdString();
            }
        }
        EXPECT_EQ(Fois(mot), 1) << zone().toStdString();
        if (!lacheAuMot) {
            EXPECT_EQ(VideDansPoubelle(60), "Ok") << zone().toStdString();
        }
        EXPECT_EQ(Enregistrements(), QStringList());
        EXPECT_EQ(Rangee(boite), QStringList());
    }
}

// The station killed during a move, its restart killed during its own emptying into the bin
// (no measure kept), the last restart's emptying finding nothing aboard: the cut emptying's
// late answer, met before the last one's, says what it measured, and that length settles the
// move as that emptying's own measure. An answer of failure decides nothing; a command's late
// answer that says done where the measure says not is named, once.
TEST_F(MouvementsEnCoursTest, ALateAnswerThatSaysDoneIsReadWhole)
{
    struct Cas {
        const char* nom;
        const char* commande;
        bool vidageCoupe; // a bin emptying cut after the move, unmeasured
        std::int32_t op, status;
        float longueur; // the late answer's length
        const char* rangee;
        const char* ligne; // the order line's status|state|station|left|served, for an EMPTY at the exit
        const char* message;
        int aVerifier;
    };
    const Cas cas[] = {
        {"GET, the cut emptying found it taken", "GET", true, Op::EMPTY, 0, 58, "", nullptr,
         "GET interrompu (E01-1200) boite(s) %1: 58 mm vus sur le gripper --> boite(s) prise(s)", 0},
        {"GET, the cut emptying found nothing", "GET", true, Op::EMPTY, 0, 0, "E|E01|1200|100|/T", nullptr,
         "GET interrompu (E01-1200) boite(s) %1: 0 mm vus sur le gripper --> boite(s) restée(s) à leur place", 0},
        {"PUTE, the cut emptying found nothing", "PUTE", true, Op::EMPTY, 0, 0, "E|E02|1300|40|/T/G00060", nullptr,
         "--> boite(s) posée(s)", 0},
        {"PUTE, the cut emptying found it", "PUTE", true, Op::EMPTY, 0, 61, "", nullptr,
         "61 mm vus sur le gripper --> boite(s) restée(s) sur le gripper, parties avec le vidage", 0},
        {"EMPTY at the exit, the cut emptying found nothing", "EMPTY", true, Op::EMPTY, 0, 0, "", "01|Ok|0|0|1",
         "--> boite(s) sortie(s) 01", 0},
        {"EMPTY at the exit, the cut emptying found it", "EMPTY", true, Op::EMPTY, 0, 60, "",
         "00|Err:E03-defaut vide gripper (EMPTY interrompu)|0|1|0", "restée(s) sur le gripper", 0},
        {"GET, the cut emptying failed", "GET", true, Op::EMPTY, -5007, 58, "E|E01|1200|100|/T", nullptr,
         "pour 0 ou 60 mm attendus, à vérifier: E01-1200 boite(s) %1", 1},
        {"GET said done, the measure says not", "GET", false, Op::TEST_GET, 0, 60, "E|E01|1200|100|/T", nullptr,
         "réponse tardive du GET interrompu: status=0, contredite par les 0 mm vus sur le gripper", 0},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
        Exec(QStringLiteral("DELETE FROM CdeZdetails"));
        ts.op.zone.clear();
        const QString commande = QString::fromLatin1(c.commande);
        const bool get = commande == QLatin1String("GET");
        const qint32 boite = get ? Boite(QStringLiteral("E"), QStringLiteral("E01"), 1200, 100)
                                 : Boite(QStringLiteral("G"), QString(), 0, 60);
        qint64 ligne = 0;
        if (get) {
            ASSERT_NE(GetLaisse(boite), 0);
        } else if (commande == QLatin1String("PUTE")) {
            ASSERT_NE(PuteLaissee(boite), 0);
        } else {
            ligne = LignePrise();
            ASSERT_NE(VidageSortieLaisse({boite}, ligne), 0);
        }
        if (c.vidageCoupe) {
            ASSERT_NE(VidagePoubelleLaisse(), 0);
        }
        const qint32 ejectees = st().Params().CptBoitesEjectees;
        ReponseTardive(c.op, c.status, c.longueur);

        EXPECT_EQ(VideDansPoubelle(0), "Ok") << zone().toStdString();
        EXPECT_EQ(Rangee(boite).join(QString()), QString::fromUtf8(c.rangee));
        Voit(QString::fromUtf8(c.message).replace(QStringLiteral("%1"), QString::number(boite)));
        EXPECT_EQ(Fois(QStringLiteral("à vérifier")), c.aVerifier) << zone().toStdString();
        EXPECT_EQ(Fois(QStringLiteral("réponse tardive du ")), 1) << zone().toStdString();
        if (c.op == Op::EMPTY && c.status == 0) {
            EXPECT_EQ(Fois(QStringLiteral("réponse tardive du EMPTY interrompu: status=0, %1 mm vus sur le gripper")
                               .arg(static_cast<int>(c.longueur))),
                      1)
                << zone().toStdString();
        }
        if (c.ligne) {
            EXPECT_EQ(Lignes(QStringLiteral("SELECT StatusLigneDetail, EtatDemande, LigAtraiterPar, QaSortirUlmix, "
                                            "QsortieUlmix FROM CdeZdetails WHERE IndexDetail = ?"),
                             {ligne}),
                      QStringList{QString::fromUtf8(c.ligne)});
            EXPECT_EQ(st().Params().CptBoitesEjectees, ejectees + (c.longueur == 0 ? 1 : 0));
        }
        EXPECT_EQ(Enregistrements(), QStringList());
        EXPECT_EQ(Lignes(QStringLiteral("SELECT count(*) FROM ULX_ListeProduits WHERE Zone = 'G'")), QStringList{"0"});
    }
}

// A late answer that no box was there (to take, or seen leaving), where the next emptying's
// measure says the move was done, is named with its boxes and what was measured; where the
// measure agrees with it, it is not. The measure settles the rows either way.
TEST_F(MouvementsEnCoursTest, ALateNoBoxThatTheMeasureContradictsIsNamedWithItsBoxes)
{
    struct Cas {
        const char* nom;
        const char* commande;
        std::int32_t op, status;
        float mesure; // what the emptying measures
        const char* rangee;
        bool nommee;
    };
    const Cas cas[] = {
        {"GET, no box after loading, the box aboard", "GET", Op::TEST_GET, -7, 60, "", true},
        {"GET, no box at the clamps, the box aboard", "GET", Op::TEST_GET, -6, 60, "", true},
        {"GET, no box, nothing aboard", "GET", Op::TEST_GET, -7, 0, "E|E01|1200|100|/T", false},
        {"PUTE, no box seen leaving, nothing aboard", "PUTE", Op::TEST_PUTS, -13, 0, "E|E02|1300|40|/T/G00060", true},
        {"PUTE, no box seen leaving, the box aboard", "PUTE", Op::TEST_PUTS, -13, 60, "", false},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
        ts.op.zone.clear();
        const QString commande = QString::fromLatin1(c.commande);
        const bool get = commande == QLatin1String("GET");
        const qint32 boite = get ? Boite(QStringLiteral("E"), QStringLiteral("E01"), 1200, 100)
                                 : Boite(QStringLiteral("G"), QString(), 0, 60);
        ASSERT_NE(get ? GetLaisse(boite) : PuteLaissee(boite), 0);
        ReponseTardive(c.op, c.status, 0);

        EXPECT_EQ(VideDansPoubelle(c.mesure), "Ok") << zone().toStdString();
        EXPECT_EQ(Rangee(boite).join(QString()), QString::fromUtf8(c.rangee));
        const QString nommee = QStringLiteral(" réponse tardive du %1 interrompu: status=%2, contredite par les %3 mm vus "
                                              "sur le gripper: boite(s) %4")
                                   .arg(commande)
                                   .arg(c.status)
                                   .arg(static_cast<int>(c.mesure))
                                   .arg(boite);
        EXPECT_EQ(Fois(nommee), c.nommee ? 1 : 0) << zone().toStdString();
        EXPECT_EQ(Enregistrements(), QStringList());
    }
}

// An emptying at the exit for an order line, its end unseen; the restart recorded its emptying
// into the bin and stopped on its way there; the last restart meets the exit emptying's late
// answer (done, 60 mm aboard) and finds the gripper empty. The answer is the last command's that
// left: the box went out and the line is served, once. Where the last that may have left cannot
// be told (a command being handed when the station stopped, a record of a program that did not
// say), the answer decides nothing: the line stays taken, to check.
TEST_F(MouvementsEnCoursTest, ALateAnswerIsTheLastCommandThatLeft)
{
    struct Cas {
        const char* nom;
        const char* envoi; // the bin emptying's record: whether its command left
        const char* ligne; // the order line's status|state|station|left|served
        const char* message;
        int aVerifier;
    };
    const Cas cas[] = {
        {"the bin emptying never sent", "0", "01|Ok|0|0|1",
         "EMPTY interrompu (Y-EJEC-01) ligne %2 boite(s) %1: 60 mm vus sur le gripper --> boite(s) sortie(s) 01", 0},
        {"the bin emptying being handed", "1", "00|en cours|1|1|0",
         "EMPTY interrompu (Y-EJEC-01) ligne %2 boite(s) %1: 0 mm vus sur le gripper", 2},
        {"the bin emptying recorded by an older program", "NULL", "00|en cours|1|1|0",
         "EMPTY interrompu (Y-EJEC-01) ligne %2 boite(s) %1: 0 mm vus sur le gripper", 2},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
        Exec(QStringLiteral("DELETE FROM CdeZdetails"));
        ts.op.zone.clear();
        const qint32 boite = Boite(QStringLiteral("G"), QString(), 0, 60);
        const qint64 ligne = LigneEnSortieLaissee(boite);
        ASSERT_NE(ligne, 0);
        const qint64 poubelle = VidagePoubelleLaisse(std::nullopt, false);
        ASSERT_NE(poubelle, 0);
        Exec(QStringLiteral("UPDATE ULX_MouvementsEnCours SET Envoi = %1 WHERE Mouvement = ?")
                 .arg(QString::fromLatin1(c.envoi)),
             {poubelle});
        const qint32 ejectees = st().Params().CptBoitesEjectees;
        ReponseTardive(Op::EMPTY, 0, 60);

        EXPECT_EQ(VideDansPoubelle(0), "Ok") << zone().toStdString();
        const QString sert = QString::fromUtf8(c.message).arg(boite).arg(ligne);
        EXPECT_EQ(Fois(sert), 1) << zone().toStdString();
        EXPECT_EQ(Fois(QStringLiteral("à vérifier")), c.aVerifier) << zone().toStdString();
        Voit(QStringLiteral("restée(s) sur le gripper"), false);
        EXPECT_EQ(Lignes(QStringLiteral("SELECT StatusLigneDetail, EtatDemande, LigAtraiterPar, QaSortirUlmix, "
                                        "QsortieUlmix FROM CdeZdetails WHERE IndexDetail = ?"),
                         {ligne}),
                  QStringList{QString::fromUtf8(c.ligne)});
        EXPECT_EQ(st().Params().CptBoitesEjectees, ejectees + (c.aVerifier == 0 ? 1 : 0));
        EXPECT_EQ(Rangee(boite).join(QString()), QString());
        EXPECT_EQ(Enregistrements(), QStringList());
    }
}

// The station stopped during a put, its restart while it handed over its emptying into the bin
// (the program ran it): no earlier command of that kind waits for its answer, so the late
// answer is that emptying's, and its measure settles the put.
TEST_F(MouvementsEnCoursTest, ALateAnswerOfTheOnlyCommandOfItsKindBeingHandedIsItsOwn)
{
    const qint32 boite = Boite(QStringLiteral("G"), QString(), 0, 60);
    ASSERT_NE(PuteLaissee(boite), 0);
    const qint64 poubelle = VidagePoubelleLaisse(std::nullopt, false);
    ASSERT_NE(poubelle, 0);
    Exec(QStringLiteral("UPDATE ULX_MouvementsEnCours SET Envoi = 1 WHERE Mouvement = ?"), {poubelle});
    ReponseTardive(Op::EMPTY, 0, 0);

    EXPECT_EQ(VideDansPoubelle(0), "Ok") << zone().toStdString();
    EXPECT_EQ(Fois(QStringLiteral("--> boite(s) posée(s)")), 1) << zone().toStdString();
    EXPECT_EQ(Fois(QStringLiteral("à vérifier")), 0) << zone().toStdString();
    EXPECT_TRUE(Rangee(boite).join(QString()).startsWith(QStringLiteral("E|E02|"))) << zone().toStdString();
    EXPECT_EQ(Enregistrements(), QStringList());
}

// The station stopped during a put, the program ran it to its end (its late answer: done); the
// restart's first emptying into the bin answered that a drive failed in one of its steps (its end
// unknown, its record kept), the next one finds the gripper empty. That emptying gave
// its own answer, so the late one is the put's: the box is on the shelf. An emptying cut
// without an answer may have given it, and the put stays to check.
TEST_F(MouvementsEnCoursTest, ALateAnswerPassesOverAnEmptyingThatGaveItsOwn)
{
    struct Cas {
        const char* nom;
        bool repondu; // the first emptying answered (a step time-out), else cut unanswered
        int posee, aVerifier;
    };
    const Cas cas[] = {{"the first emptying answered", true, 1, 0}, {"the first emptying unanswered", false, 0, 2}};
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
        ts.op.zone.clear();
        const qint32 boite = Boite(QStringLiteral("G"), QString(), 0, 60);
        ASSERT_NE(PuteLaissee(boite), 0);
        ReponseTardive(Op::TEST_PUTS, 0, 0);
        if (c.repondu) {
            gripper::T_GSM enErreur;
            enErreur.State = Op::ERROR;
            enErreur.ErrorSinceRef = 1;
            peer->SetState(enErreur);
            peer->ScriptOnce(Op::EMPTY, {GripperReply::WithStatus(-5004)});
            QString poubelle;
            EXPECT_TRUE(boites.VideGripperDansPoubelle(true, poubelle).startsWith(QStringLiteral("Err:P03")))
                << zone().toStdString();
            peer->SetState(gripper::T_GSM{});
            ASSERT_EQ(Enregistrements().size(), 2) << zone().toStdString();
        } else {
            ASSERT_NE(VidagePoubelleLaisse(), 0);
        }

        EXPECT_EQ(VideDansPoubelle(0), "Ok") << zone().toStdString();
        EXPECT_EQ(Fois(QStringLiteral("PUTE interrompu (E02-1300) boite(s) %1: 0 mm vus sur le gripper --> boite(s) "
                                      "posée(s)")
                           .arg(boite)),
                  c.posee)
            << zone().toStdString();
        EXPECT_EQ(Fois(QStringLiteral("à vérifier")), c.aVerifier) << zone().toStdString();
        // Either way the row follows the put, the one place the box can be outside the bin.
        EXPECT_TRUE(Rangee(boite).join(QString()).startsWith(QStringLiteral("E|E02|"))) << zone().toStdString();
        EXPECT_EQ(Enregistrements(), QStringList());
    }
}

// The station killed during an emptying at the exit, which the gripper program finished (its late
// answer: done, the box seen leaving). The restart reads that answer while it empties the mailbox
// before its first command: before a request of its own, or before its emptying into the bin,
// which answers an unsure measure. Then the restart is killed too, before any settling; the next
// start's emptying finds the gripper empty. The answer was written to the exit emptying's record
// when it was read: the box went out and the line is served, once.
// The station killed during an emptying at the exit, which the gripper program ran to its end
// with its measure unsure (its late answer). Read at the restart, that answer weighs as it would
// have live: the box aboard went out at the exit and the line is served, whether the restart's
// emptying into the bin measures or is unsure too.
TEST_F(MouvementsEnCoursTest, ALateUnsureAnswerOfAnExitsEmptyingServesItsLine)
{
    const QString etat = QStringLiteral("SELECT StatusLigneDetail, QsortieUlmix FROM CdeZdetails WHERE IndexDetail = ?");
    for (const bool poubelleIncertaine : {false, true}) {
        SCOPED_TRACE(poubelleIncertaine ? "the bin's emptying unsure" : "the bin's emptying measures");
        Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
        Exec(QStringLiteral("DELETE FROM CdeZdetails"));
        ts.op.zone.clear();
        const qint32 boite = Boite(QStringLiteral("G"), QString(), 0, 60);
        const qint64 ligne = LigneEnSortieLaissee(boite);
        ASSERT_NE(ligne, 0);
        ReponseTardive(Op::EMPTY, gripper::GripperResult::MEASURE_UNSURE, 0);

        if (poubelleIncertaine) {
            peer->ScriptOnce(Op::EMPTY, {GripperReply::WithStatus(gripper::GripperResult::MEASURE_UNSURE)});
            QString poubelle;
            EXPECT_EQ(boites.VideGripperDansPoubelle(true, poubelle), "Ok") << zone().toStdString();
        } else {
            EXPECT_EQ(VideDansPoubelle(0), "Ok") << zone().toStdString();
        }
        EXPECT_EQ(Lignes(etat, {ligne}), QStringList{QStringLiteral("01|1")}) << zone().toStdString();
        EXPECT_EQ(Fois(QStringLiteral("à vérifier")), 0) << zone().toStdString();
        EXPECT_EQ(Rangee(boite), QStringList());
        EXPECT_EQ(Enregistrements(), QStringList());
    }
}

TEST_F(MouvementsEnCoursTest, ALateAnswerReadAtARestartOutlivesTheNextKill)
{
    const QString etat = QStringLiteral("SELECT StatusLigneDetail, EtatDemande, LigAtraiterPar, QaSortirUlmix, QsortieUlmix "
                                        "FROM CdeZdetails WHERE IndexDetail = ?");
    for (const bool vidageIncertain : {false, true}) {
        SCOPED_TRACE(vidageIncertain ? "read before the restart's emptying, which answers unsure"
                                     : "read before the restart's first request");
        Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
        Exec(QStringLiteral("DELETE FROM CdeZdetails"));
        ts.op.zone.clear();
        const qint32 boite = Boite(QStringLiteral("G"), QString(), 0, 60);
        const qint64 ligne = LigneEnSortieLaissee(boite);
        ASSERT_NE(ligne, 0);
        const qint32 ejectees = st().Params().CptBoitesEjectees;
        ReponseTardive(Op::EMPTY, 0, 60);

        if (vidageIncertain) {
            peer->ScriptOnce(Op::EMPTY, {GripperReply::WithStatus(gripper::GripperResult::MEASURE_UNSURE)});
            QString poubelle;
            (void)boites.VideGripperDansPoubelle(true, poubelle);
        } else {
            qint32 status = 0, a = 0, b = 0, c = 0;
            EXPECT_TRUE(robot.Gripper.CdeGripper(QString(), 0, 0, 0, QStringLiteral("RESET"), 0, 0, 0, 1, status, a, b, c));
        }
        // Killed: what the station held in memory is gone.
        (void)robot.Gripper.PrendReponseAnterieure();

        EXPECT_EQ(VideDansPoubelle(0), "Ok") << zone().toStdString();
        EXPECT_EQ(Fois(QStringLiteral("EMPTY interrompu (Y-EJEC-01) ligne %1 boite(s) %2: 60 mm vus sur le gripper --> "
                                      "boite(s) sortie(s) 01")
                           .arg(ligne)
                           .arg(boite)),
                  1)
            << zone().toStdString();
        EXPECT_EQ(Fois(QStringLiteral("à vérifier")), 0) << zone().toStdString();
        EXPECT_EQ(Lignes(etat, {ligne}), QStringList{QStringLiteral("01|Ok|0|0|1")});
        EXPECT_EQ(st().Params().CptBoitesEjectees, ejectees + 1);
        EXPECT_EQ(Rangee(boite), QStringList());
        EXPECT_EQ(Enregistrements(), QStringList());
    }
}

// A GET of box A left behind (its end unseen); a GET of box B answered with a step's time-out
// code (a drive failed), the mark that its own answer came refused by the base. A's late answer (taken) comes
// after: it is never B's. B's mark is written before the next command leaves, the answer passes
// over B to A, and the measure of one box aboard then tells which: A taken, B on its shelf.
TEST_F(MouvementsEnCoursTest, AnAnswerWhoseMarkCouldNotBeWrittenIsStillNoLateAnswersCommand)
{
    for (const bool tuee : {false, true}) {
        // Killed before the base took the mark: the station's memory of it is gone, its file stays.
        SCOPED_TRACE(tuee ? "the station killed meanwhile" : "the station running");
        ts.op.zone.clear();
        Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
        Exec(QStringLiteral("DELETE FROM ULX_MouvementsEnCours"));
        ChargementGripper chargement(robot);
        const qint32 a = Boite(QStringLiteral("E"), QStringLiteral("E01"), 1200, 100);
        const qint32 b = Boite(QStringLiteral("E"), QStringLiteral("E03"), 900, 100);
        ASSERT_NE(GetLaisse(a), 0);
        for (const QString& sql :
             testbases::RefusalTrigger(QStringLiteral("refus"),
                                       QStringLiteral("BEFORE UPDATE OF Envoi ON ULX_MouvementsEnCours WHEN new.Envoi = 3"),
                                       QStringLiteral("disque plein")))
            Exec(sql);
        // A drive failed in B's step: the program in ERROR, B's end unknown.
        gripper::T_GSM enErreur;
        enErreur.State = Op::ERROR;
        enErreur.ErrorSinceRef = 1;
        peer->SetState(enErreur);
        peer->ScriptOnce(Op::TEST_GET, {GripperReply::WithStatus(-6013)});
        EXPECT_TRUE(chargement.Charge1BoiteDansGripper(b).startsWith(QStringLiteral("Err:X08-"))) << zone().toStdString();
        peer->SetState(gripper::T_GSM{});
        Exec(testbases::DropRefusal(QStringLiteral("refus")));
        ASSERT_EQ(Enregistrements().size(), 2) << zone().toStdString();
        if (tuee)
            st().MouvementsRepondusNonNotes.clear();
        ReponseTardive(Op::TEST_GET, 0, 60);

        EXPECT_EQ(VideDansPoubelle(60), "Ok") << zone().toStdString();
        EXPECT_EQ(Rangee(a), QStringList());
        EXPECT_EQ(Rangee(b).join(QString()), QStringLiteral("E|E03|900|100|/T"));
        EXPECT_EQ(Fois(QStringLiteral("réponse tardive du GET interrompu: status=0")), 1) << zone().toStdString();
        EXPECT_EQ(Fois(QStringLiteral("à vérifier")), 0) << zone().toStdString();
        EXPECT_EQ(Enregistrements(), QStringList());
        EXPECT_TRUE(st().MouvementsRepondusNonNotes.isEmpty());
    }
}

// The station stopped during an emptying at the exit, its restart during its own emptying into
// the bin, whose measure of an empty gripper is known (kept before it was cut, or given by its
// late answer): the box went out at the exit, and only that is said of it; the bin emptying
// took nothing.
TEST_F(MouvementsEnCoursTest, AnEmptyingNamesOnlyTheBoxesThatLeftWithIt)
{
    for (const bool tardive : {false, true}) {
        SCOPED_TRACE(tardive ? "the bin emptying's late answer" : "the bin emptying's measure kept");
        Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
        Exec(QStringLiteral("DELETE FROM CdeZdetails"));
        ts.op.zone.clear();
        const qint32 boite = Boite(QStringLiteral("G"), QString(), 0, 60);
        const qint64 ligne = LignePrise();
        ASSERT_NE(VidageSortieLaisse({boite}, ligne), 0);
        ASSERT_NE(VidagePoubelleLaisse(tardive ? std::nullopt : std::optional<qint32>(0)), 0);
        if (tardive)
            ReponseTardive(Op::EMPTY, 0, 0);

        EXPECT_EQ(VideDansPoubelle(0), "Ok") << zone().toStdString();
        EXPECT_EQ(Fois(QStringLiteral("EMPTY interrompu (Y-EJEC-01) ligne %1 boite(s) %2: 0 mm vus sur le gripper --> "
                                      "boite(s) sortie(s) 01")
                           .arg(ligne)
                           .arg(boite)),
                  1)
            << zone().toStdString();
        EXPECT_EQ(Fois(QStringLiteral("(Z-POUB-01) boite(s)")), 0) << zone().toStdString();
        EXPECT_EQ(Fois(QStringLiteral("interrompu (")), 1) << zone().toStdString();
        EXPECT_EQ(Lignes(QStringLiteral("SELECT StatusLigneDetail, QsortieUlmix FROM CdeZdetails WHERE IndexDetail = ?"),
                         {ligne}),
                  QStringList{QStringLiteral("01|1")});
        EXPECT_EQ(Enregistrements(), QStringList());
    }
}

// Once an emptying into the bin has run, no box of the moves it settles can be aboard: the row
// of a box whose put is undecided goes where the put would have left it, named to check (into
// a machine's chute, where the station keeps no rows, it goes, the machine's stock as it was),
// and no later weighing counts that box as aboard. A PUTE of A and a GET of B (both 60 mm)
// measured 60 mm tell neither; then a GET of C is cut, C taken, and the next emptying measures
// C alone. The same holds inside one settling: a box an earlier measured emptying put out is
// not aboard when the moves after it are weighed.
TEST_F(MouvementsEnCoursTest, AfterAnEmptyingIntoTheBinNoRowStaysAboard)
{
    const QString stock = QStringLiteral("SELECT Stock FROM posauto");
    const QString aBord = QStringLiteral("SELECT count(*) FROM ULX_ListeProduits WHERE Zone = 'G'");
    {
        SCOPED_TRACE("an undecided PUTE, then a GET cut");
        const qint32 a = Boite(QStringLiteral("G"), QString(), 0, 60);
        const qint32 b = Boite(QStringLiteral("E"), QStringLiteral("E01"), 1200, 100);
        ASSERT_NE(PuteLaissee(a), 0);
        ASSERT_NE(GetLaisse(b), 0);
        EXPECT_EQ(VideDansPoubelle(60), "Ok") << zone().toStdString();
        EXPECT_EQ(Rangee(a).join(QString()), QStringLiteral("E|E02|1300|40|/T/G00060"));
        EXPECT_EQ(Rangee(b).join(QString()), QStringLiteral("E|E01|1200|100|/T"));
        Voit(QStringLiteral("à vérifier: E02-1300 boite(s) %1").arg(a));
        EXPECT_EQ(Lignes(aBord), QStringList{"0"});

        ts.op.zone.clear();
        Exec(QStringLiteral("UPDATE ULX_ListeProduits SET Lieu = 'E04' WHERE \"index\" = ?"), {b});
        const qint32 c = Boite(QStringLiteral("E"), QStringLiteral("E01"), 1200, 100);
        ASSERT_NE(GetLaisse(c), 0);
        EXPECT_EQ(VideDansPoubelle(60), "Ok") << zone().toStdString();
        Voit(QStringLiteral("GET interrompu (E01-1200) boite(s) %1: 60 mm vus sur le gripper --> boite(s) prise(s)").arg(c));
        EXPECT_EQ(Rangee(c).join(QString()), QString());
        EXPECT_EQ(Rangee(a).join(QString()), QStringLiteral("E|E02|1300|40|/T/G00060"));
        EXPECT_EQ(Fois(QStringLiteral("à vérifier")), 0) << zone().toStdString();
        EXPECT_EQ(Lignes(aBord), QStringList{"0"});
    }
    {
        SCOPED_TRACE("an undecided PUTA into the machine");
        Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
        Exec(QStringLiteral("UPDATE posauto SET Stock = 4"));
        ts.op.zone.clear();
        const qint32 a = Boite(QStringLiteral("G"), QString(), 0, 60);
        const qint32 b = Boite(QStringLiteral("E"), QStringLiteral("E01"), 1200, 100);
        Mouvement m;
        m.Commande = QStringLiteral("PUTA");
        m.Boites << BoiteEnMouvement{a, 60, QStringLiteral("A"), QStringLiteral("M0102"), 1, 1300, 1020, 0, {}};
        m.Supprime = true;
        m.NumPosAuto = Lignes(QStringLiteral("SELECT nPosAuto FROM posauto")).value(0).toInt();
        ASSERT_NE(Laisse(m), 0);
        ASSERT_NE(GetLaisse(b), 0);
        EXPECT_EQ(VideDansPoubelle(60), "Ok") << zone().toStdString();
        EXPECT_EQ(Rangee(a).join(QString()), QString());
        EXPECT_EQ(Lignes(stock), QStringList{QStringLiteral("4")});
        Voit(QStringLiteral("PUTA interrompu (M0102-1300) boite(s) %1: 60 mm vus sur le gripper pour 0, 60 ou 120 mm "
                            "attendus, à vérifier: M0102-1300 boite(s) %1")
                 .arg(a));
        EXPECT_EQ(Lignes(aBord), QStringList{"0"});
    }
    {
        SCOPED_TRACE("a box an earlier emptying of the same settling put out");
        Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
        ts.op.zone.clear();
        const qint32 a = Boite(QStringLiteral("G"), QString(), 0, 60);
        ASSERT_NE(PuteLaissee(a), 0);
        ASSERT_NE(VidagePoubelleLaisse(60), 0);
        const qint32 c = Boite(QStringLiteral("E"), QStringLiteral("E01"), 1200, 100);
        ASSERT_NE(GetLaisse(c), 0);
        EXPECT_EQ(VideDansPoubelle(60), "Ok") << zone().toStdString();
        Voit(QStringLiteral("PUTE interrompu (E02-1300) boite(s) %1: 60 mm vus sur le gripper --> boite(s) restée(s) sur "
                            "le gripper")
                 .arg(a));
        Voit(QStringLiteral("GET interrompu (E01-1200) boite(s) %1: 60 mm vus sur le gripper --> boite(s) prise(s)").arg(c));
        EXPECT_EQ(Rangee(a).join(QString()), QString());
        EXPECT_EQ(Rangee(c).join(QString()), QString());
        EXPECT_EQ(Fois(QStringLiteral("à vérifier")), 0) << zone().toStdString();
        EXPECT_EQ(Lignes(aBord), QStringList{"0"});
    }
    {
        SCOPED_TRACE("an undecided GET whose row is aboard");
        Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
        ts.op.zone.clear();
        const qint32 b = Boite(QStringLiteral("E"), QStringLiteral("E01"), 1200, 100);
        ASSERT_NE(GetLaisse(b), 0);
        Exec(QStringLiteral("UPDATE ULX_ListeProduits SET Zone = 'G', Lieu = '' WHERE \"index\" = ?"), {b});
        EXPECT_EQ(VideDansPoubelle(30), "Ok") << zone().toStdString();
        EXPECT_EQ(Rangee(b).join(QString()), QStringLiteral("E|E01|1200|100|/T"));
        Voit(QStringLiteral("à vérifier: E01-1200 boite(s) %1").arg(b));
        EXPECT_EQ(Lignes(aBord), QStringList{"0"});
    }
    EXPECT_EQ(Enregistrements(), QStringList());
}

} // namespace mouvements_en_cours_test
