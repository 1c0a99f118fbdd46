/*
 * Checks the parameter editor against a station database filled by the fixture: the rows its five
 * tables show, which cells can be edited, how changes are stamped and traced, and how additions
 * are accepted or refused. A test opens the form, picks a table with Option1_Click, acts through
 * the model, the filter or the buttons, then compares the result with a direct SQL read. The test
 * operator t.op stands between them: prompts records questions and messages, inputAnswers holds
 * replies that must be queued before the click, and zone collects the trace text. Tests clear
 * these before the step they measure.
 */
#include "platform/settings/SettingsStore.h"
#include "station/motion/Robot.h"
#include "station/ui/FenetreDemarrageUlmix.h"
#include "station/ui/FrmParamsChg.h"
#include "station/ui/FrmUlmix.h"
#include "tests/support/DeclencheurRefus.h"
#include "tests/support/MagasinTest.h"
#include "tests/support/PrefixeMailbox.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QSqlError>

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QDate>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTableView>
#include <QTimer>

namespace {

// Needed for expected texts with accents, which the fromLatin1 calls used for plain codes would
// garble.
QString U(const char* text) { return QString::fromUtf8(text); }

// A station with its parameters, cabinets of two stations, trays, chutes and boxes.
struct Editeur : ::testing::Test {
    // LectureParametres also creates the parameter rows that are missing, with their defaults, so
    // it has to run before the editor opens on them. The check is an EXPECT because ASSERT macros
    // return from the function and cannot be used in a constructor.
    Editeur()
    {
        Station& s = *t.station;
        s.Traduction().InitMessages();
        EXPECT_TRUE(s.Params().LectureParametres().ok());
        // Both stores write to the same database under different station numbers; the form under
        // test belongs to station 1.
        Magasin m1(s.BaseDAO, 1), m2(s.BaseDAO, 2);
        m1.Meuble(QStringLiteral("A"), QStringLiteral("A"), 1, 0);
        m1.Meuble(QStringLiteral("E"), QStringLiteral("E"), 1, 300);
        m1.Meuble(QStringLiteral("T"), QStringLiteral("T"), 1, 0);
        m2.Meuble(QStringLiteral("Z"), QStringLiteral("E"), 1, 300);
        // The first character of a tray or chute code names its cabinet. Z01 here and Z0101 below
        // belong to cabinet Z, which was created for station 2, so station 1's editor must leave
        // them out of its lists.
        for (const char* p : {"E01", "E02", "Z01"})
            m1.Plateau(QString::fromLatin1(p), 0, 100, 10, 50, 1);
        for (const char* g : {"T0101", "T0102", "Z0101"})
            m1.Goulotte(QString::fromLatin1(g), 10, 10, 50, 50);
        // A parameter of station 2, there to show that the editor does not list it.
        InsereLigne(s.BaseDAO, QStringLiteral("ULX_ParamChargeurs"),
                    {{QStringLiteral("CodeChargeur"), 2}, {QStringLiteral("Categorie"), QStringLiteral("AUTRE")},
                     {QStringLiteral("CodeVariable"), QStringLiteral("AutreStation")}});
        // Cabinet B is not yet among the station's cabinets. Its length of 640 is what the add
        // dialogue must copy into profondeur when B is created.
        InsereLigne(s.BaseDAO, QStringLiteral("[base MEUBLES]"),
                    {{QStringLiteral("MEUBLE"), QStringLiteral("B")}, {QStringLiteral("LongGoulotteMeuble"), 640}});
        // This name is what the tests expect in usermodif and in the trace after a change.
        s.UtilisateurSav = QStringLiteral("MARTIN");
    }
    Station& st() { return *t.station; }
    // Gives a column as the model holds it, in row order, so tests can compare both content and
    // sorting. A misspelt column name does not stop the test here: the index becomes -1 and each
    // row yields an empty string.
    static QStringList Colonne(QSqlTableModel* m, const char* nom)
    {
        QStringList valeurs;
        const int c = m->record().indexOf(QLatin1String(nom));
        for (int r = 0; r < m->rowCount(); ++r)
            valeurs << m->data(m->index(r, c)).toString();
        return valeurs;
    }
    static int Col(QSqlTableModel* m, const char* nom) { return m->record().indexOf(QLatin1String(nom)); }
    // Reads the database directly, past the form's model, so a value that is merely pending in the
    // model does not pass for a saved one. Each row comes back as one string, its columns joined
    // with "|".
    QStringList Base(const QString& sql) { return LignesBase(st().BaseDAO, sql); }
    // Members are built in the order they are declared and destroyed in reverse, so the prefix is
    // in place before the station exists and outlives it. Keep it above t.
    PrefixeMailbox prefixe{"params"};
    TestStation t;
};

} // namespace

TEST_F(Editeur, OpensOnThisStationsParametersInOrder)
{
    // Drops what the fixture's setup traced, so the text checked below comes from opening the
    // form.
    t.op.zone.clear();
    FrmParamsChg f(st());
    EXPECT_EQ(f.windowTitle(), U("Paramètres"));
    EXPECT_EQ(f.size(), QSize(977, 533));
    EXPECT_TRUE(t.op.zone.endsWith(QStringLiteral(" Ouverture du formulaire PARAMETRES ULMIX\r\n")));
    EXPECT_EQ(f.TableEnCours(), "chg");
    QSqlTableModel* m = f.Modele();
    ASSERT_NE(m, nullptr);
    EXPECT_GT(m->rowCount(), 10);
    // filter keeps the strings containing "2", so an empty result shows that the row inserted for
    // station 2 is not listed.
    EXPECT_EQ(Colonne(m, "CodeChargeur").filter(QStringLiteral("2")).size(), 0);
    // Pairs compare the category first and the variable name second, which is the expected sort
    // order. Upper case on both sides makes the check ignore case, as the sort is expected to.
    std::vector<std::pair<QString, QString>> cles;
    for (int r = 0; r < m->rowCount(); ++r)
        cles.emplace_back(m->data(m->index(r, Col(m, "Categorie"))).toString().toUpper(),
                          m->data(m->index(r, Col(m, "CodeVariable"))).toString().toUpper());
    EXPECT_TRUE(std::is_sorted(cles.begin(), cles.end()));
    auto* grille = f.findChild<QTableView*>(QStringLiteral("DataGrid1"));
    EXPECT_EQ(grille->palette().color(QPalette::Base), QColor(255, 128, 128));
    // logicalIndex turns a position on screen into a model column, so this checks the displayed
    // order, which can differ from the order of the fields in the table.
    EXPECT_EQ(grille->horizontalHeader()->logicalIndex(7), Col(m, "ValeurDef"));
    EXPECT_TRUE(f.findChild<QPushButton*>(QStringLiteral("Bt_AjoutEnr"))->isHidden());

    // Only Valeur and Commentaire are editable.
    QStringList editables;
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->flags(m->index(0, c)) & Qt::ItemIsEditable)
            editables << m->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(editables, (QStringList{QStringLiteral("Valeur"), QStringLiteral("Commentaire")}));
}

TEST_F(Editeur, EachTableWithAndWithoutFilter)
{
    // Station 2 gets a box with the same Cip and the same place as one of station 1. If the
    // station were not part of the query, 3400001 would appear twice in the box cases below.
    Magasin m1(st().BaseDAO, 1), m2(st().BaseDAO, 2);
    m1.Boite({{QStringLiteral("Cip"), QStringLiteral("3400001")}, {QStringLiteral("Zone"), QStringLiteral("E")},
              {QStringLiteral("Lieu"), QStringLiteral("E01")}, {QStringLiteral("PosX"), 5}});
    m1.Boite({{QStringLiteral("Cip"), QStringLiteral("3400002")}, {QStringLiteral("Zone"), QStringLiteral("T")},
              {QStringLiteral("Lieu"), QStringLiteral("T0101")}});
    m2.Boite({{QStringLiteral("Cip"), QStringLiteral("3400001")}, {QStringLiteral("Zone"), QStringLiteral("E")},
              {QStringLiteral("Lieu"), QStringLiteral("E01")}});
    FrmParamsChg f(st());
    auto* filtre = f.findChild<QLineEdit*>(QStringLiteral("Txt_Filtre"));
    struct Cas {
        int option;
        const char* filtre;
        const char* colonne;
        QStringList attendu;
        bool ajout, suppression;
    };
    // The tables treat the filter differently. Cabinets go by the first character, so "aXYZ" finds
    // A; trays by the first three, so "e02XX" finds E02. Chutes need the whole code after
    // trimming: " t0102 " matches, while "T010" and "%" find nothing, so there is no prefix or
    // wildcard search. Boxes match a whole Cip, Lieu or Zone, as "3400002", "E01" and "T" show.
    // Quotes must be taken as plain characters and simply find no row.
    const Cas cas[] = {
        {0, "general ", "CodeChargeur", {}, false, true}, // checked below by category
        {1, "", "NomMeuble", {"A", "E", "T", "Z"}, true, true},
        {1, "aXYZ", "NomMeuble", {"A"}, true, true},
        {1, "z", "NomMeuble", {"Z"}, true, true}, // another station's cabinet too
        {1, "'", "NomMeuble", {}, true, true},
        {2, "", "CodePlateau", {"E01", "E02"}, true, true},
        {2, "e02XX", "CodePlateau", {"E02"}, true, true},
        {2, "Z01", "CodePlateau", {}, true, true},
        {3, "", "CodeGoulotte", {"T0101", "T0102"}, true, true},
        {3, " t0102 ", "CodeGoulotte", {"T0102"}, true, true},
        {3, "T010", "CodeGoulotte", {}, true, true},
        {3, "%", "CodeGoulotte", {}, true, true},
        {4, "", "Cip", {"3400001", "3400002"}, false, false},
        {4, "E01", "Cip", {"3400001"}, false, false},
        {4, "T", "Cip", {"3400002"}, false, false},
        {4, "3400002", "Cip", {"3400002"}, false, false},
        {4, "E01 ", "Cip", {}, false, false}, // the box filter is taken as typed
        {4, "' OR 1=1 --", "Cip", {}, false, false},
    };
    for (const Cas& k : cas) {
        f.Option1_Click(k.option);
        filtre->setText(U(k.filtre));
        t.op.zone.clear();
        // How many GENERAL parameters there are depends on the defaults, so this case checks the
        // category of each row and leaves the expected list unused.
        if (k.option == 0) {
            filtre->setText(QStringLiteral("general"));
            const QStringList categories = Colonne(f.Modele(), "Categorie");
            EXPECT_FALSE(categories.isEmpty());
            for (const QString& c : categories)
                EXPECT_EQ(c.toUpper(), "GENERAL");
        } else {
            QStringList attendu;
            for (const QString& a : k.attendu)
                attendu << a;
            EXPECT_EQ(Colonne(f.Modele(), k.colonne), attendu) << k.option << " '" << k.filtre << "'";
        }
        EXPECT_TRUE(t.op.zone.isEmpty()) << t.op.zone.toStdString();
        // The form is not shown in this test, so isVisible would be false for the button in either
        // case; isHidden tells whether it was hidden explicitly.
        EXPECT_EQ(!f.findChild<QPushButton*>(QStringLiteral("Bt_AjoutEnr"))->isHidden(), k.ajout);
        EXPECT_EQ(f.AllowDelete(), k.suppression);
    }
}

TEST_F(Editeur, EachTableHasItsColourAndWidths)
{
    FrmParamsChg f(st());
    auto* grille = f.findChild<QTableView*>(QStringLiteral("DataGrid1"));
    struct Cas {
        int option;
        QColor fond;
        const char* colonne;
        int pixels; // twips / 15
    };
    const Cas cas[] = {
        {0, QColor(255, 128, 128), "Commentaire", 267}, {1, QColor(192, 255, 255), "Xhautg", 40},
        {2, QColor(255, 255, 192), "posZgauche", 77},   {3, QColor(255, 192, 255), "DateModif", 110},
        {4, QColor(192, 255, 192), "usermodif", 60},
    };
    for (const Cas& k : cas) {
        f.Option1_Click(k.option);
        EXPECT_EQ(grille->palette().color(QPalette::Base), k.fond) << k.option;
        EXPECT_EQ(grille->columnWidth(Col(f.Modele(), k.colonne)), k.pixels) << k.option;
        // The five radio buttons share one object name and are told apart by their "index"
        // property. Checking them all proves that the chosen one is checked and the others are
        // not.
        const auto options = f.findChildren<QRadioButton*>(QStringLiteral("Option1"));
        for (QRadioButton* o : options)
            EXPECT_EQ(o->isChecked(), o->property("index").toInt() == k.option);
    }
}

TEST_F(Editeur, BoxTableEditableOnlyForTheTwoOperators)
{
    Magasin(st().BaseDAO, 1).Boite({{QStringLiteral("Cip"), QStringLiteral("3400001")}, {QStringLiteral("Zone"), QStringLiteral("E")}});
    for (const char* utilisateur : {"MARTIN", "quil", "Zerm", ""}) {
        // The name is set before the form is built, and each user gets a new form, so no rights
        // carry over from the previous pass. The mixed-case entries check that the comparison
        // ignores case, and the empty one that having no user gives no right to edit.
        st().UtilisateurSav = QString::fromLatin1(utilisateur);
        FrmParamsChg f(st());
        f.Option1_Click(4);
        QSqlTableModel* m = f.Modele();
        const bool editeur = QString::fromLatin1(utilisateur).toUpper() == "QUIL" ||
                             QString::fromLatin1(utilisateur).toUpper() == "ZERM";
        // Goes through all columns instead of a sample, so a field added to the table turns up
        // here as editable for the two operators unless it is put in the fixed list.
        for (int c = 0; c < m->columnCount(); ++c) {
            const QString nom = m->record().fieldName(c);
            // (A server also numbers the rows in entry order, in a column of its own.)
            const bool fixe = QStringList{"index", "Cip", "DateModif", "usermodif", "NumBL", "ordreGET", "RangFacade", "rowid"}
                                  .contains(nom, Qt::CaseInsensitive);
            EXPECT_EQ(bool(m->flags(m->index(0, c)) & Qt::ItemIsEditable), editeur && !fixe) << utilisateur << " " << nom.toStdString();
        }
        EXPECT_FALSE(f.AllowDelete());
        f.SupprimeSelection();
        EXPECT_EQ(Base(QStringLiteral("SELECT count(*) FROM ULX_ListeProduits")), QStringList{"1"});
    }
}

TEST_F(Editeur, FirstChangeStampsTheRowAndTracesTheParameter)
{
    // Gives the row a known old value, date and user, because the trace must quote all three. It
    // is done before the form opens, so that the model loads them.
    ASSERT_TRUE(st().BaseDAO.exec(QStringLiteral("UPDATE ULX_ParamChargeurs SET Valeur = 'ancienne', DateModif = "
                                                 "'2026-01-02 03:04:05', usermodif = 'defaut' WHERE CodeVariable = 'PathFichSon'"))
                    .ok());
    FrmParamsChg f(st());
    QSqlTableModel* m = f.Modele();
    const int ligne = Colonne(m, "CodeVariable").indexOf(QStringLiteral("PathFichSon"));
    ASSERT_GE(ligne, 0);
    t.op.zone.clear();
    // Two cells of the same row are changed before a single submit, which must give one write, one
    // stamp and one trace line.
    ASSERT_TRUE(m->setData(m->index(ligne, Col(m, "Valeur")), QStringLiteral("nouvelle")));
    ASSERT_TRUE(m->setData(m->index(ligne, Col(m, "Commentaire")), QStringLiteral("note")));
    ASSERT_TRUE(m->submit()) << m->lastError().text().toStdString() << t.op.zone.toStdString();
    // Only the first ten characters of DateModif are read, the date part, since the time of the
    // write cannot be known in advance.
    const QStringList ligneBase = Base(QStringLiteral("SELECT Valeur, Commentaire, usermodif, substr(DateModif, 1, 10) FROM "
                                                      "ULX_ParamChargeurs WHERE CodeVariable = 'PathFichSon' AND CodeChargeur = 1"));
    EXPECT_EQ(ligneBase, QStringList{QStringLiteral("nouvelle|note|MARTIN|") + QDate::currentDate().toString(Qt::ISODate)});
    // The trace quotes the date, user and value from before the change, then the new value and who
    // made it. The old stamp therefore has to be picked up before the new one replaces it.
    EXPECT_TRUE(t.op.zone.endsWith(QStringLiteral(" Chg param: PathFichSon (du 2026-01-02 03:04:05 (defaut) = 'ancienne') "
                                                  "--> 'nouvelle' par MARTIN\r\n")))
        << t.op.zone.toStdString();
    // The comment changed as well but adds no line: only the change of Valeur is traced.
    EXPECT_EQ(t.op.zone.count(QStringLiteral("Chg param")), 1);

    // Deleting a parameter traces nothing; the next loading brings it back with its default.
    auto* grille = f.findChild<QTableView*>(QStringLiteral("DataGrid1"));
    // Deletion works on the grid's selection, so the row must be selected first. Its number is
    // looked up again in the current model instead of reusing the one found before the submit.
    grille->selectRow(Colonne(m, "CodeVariable").indexOf(QStringLiteral("PathFichSon")));
    t.op.zone.clear();
    f.SupprimeSelection();
    EXPECT_TRUE(Base(QStringLiteral("SELECT Valeur FROM ULX_ParamChargeurs WHERE CodeVariable = 'PathFichSon' AND CodeChargeur = 1")).isEmpty());
    EXPECT_FALSE(t.op.zone.contains(QStringLiteral("Chg param")));
    ASSERT_TRUE(st().Params().LectureParametres().ok());
    // The CASE gives 1 only when both values are present and equal, because a comparison with NULL
    // falls to the ELSE branch.
    EXPECT_EQ(Base(QStringLiteral("SELECT CASE WHEN Valeur = ValeurDef THEN 1 ELSE 0 END FROM ULX_ParamChargeurs WHERE CodeVariable = 'PathFichSon' AND CodeChargeur = 1")),
              QStringList{"1"});
}

TEST_F(Editeur, WrongTypesAndRefusedWritesAreReportedAndNotSaved)
{
    FrmParamsChg f(st());
    // The window must be shown here, because the test later tells by isVisible whether the close
    // button worked.
    f.show();
    f.Option1_Click(3);
    QSqlTableModel* m = f.Modele();
    ASSERT_EQ(m->rowCount(), 2);
    // A wrong type is refused at entry, with a message naming the column. Nothing stays pending,
    // which is why the submit that follows succeeds and the base keeps 10.
    EXPECT_FALSE(m->setData(m->index(0, Col(m, "PosX")), QStringLiteral("douze")));
    ASSERT_EQ(t.op.prompts.size(), 1);
    EXPECT_TRUE(t.op.prompts[0].text.contains(QStringLiteral("PosX")));
    EXPECT_TRUE(m->submit());
    EXPECT_EQ(Base(QStringLiteral("SELECT PosX FROM ULX_DescGoulottes WHERE CodeGoulotte = 'T0101'")), QStringList{"10"});

    // From here on the database itself refuses each update of the chutes, whereas the previous
    // case was stopped before reaching it.
    for (const QString& sql : testbases::RefusalTrigger("refus", "BEFORE UPDATE ON ULX_DescGoulottes", "ecriture refusee"))
        ASSERT_TRUE(st().BaseDAO.exec(sql).ok());
    ASSERT_TRUE(m->setData(m->index(0, Col(m, "PosX")), QStringLiteral("12")));
    // Closing first writes the pending 12. The trigger refuses it, so the error is shown and the
    // window stays open for the operator to see it; the second click then closes the window.
    f.findChild<QPushButton*>(QStringLiteral("Bt_Fermer"))->click();
    EXPECT_TRUE(f.isVisible());
    ASSERT_EQ(t.op.prompts.size(), 2);
    EXPECT_EQ(t.op.prompts[1].icon, MsgIcon::Critical);
    EXPECT_TRUE(t.op.prompts[1].text.contains(QStringLiteral("ecriture refusee")));
    EXPECT_EQ(Base(QStringLiteral("SELECT PosX FROM ULX_DescGoulottes WHERE CodeGoulotte = 'T0101'")), QStringList{"10"});
    f.findChild<QPushButton*>(QStringLiteral("Bt_Fermer"))->click();
    EXPECT_FALSE(f.isVisible());
}

TEST_F(Editeur, WholeNumberColumnsTakeOnlyThirtyTwoBitValues)
{
    FrmParamsChg f(st());
    f.Option1_Click(3);
    QSqlTableModel* m = f.Modele();
    // Row 0 is chute T0101, the first in code order, which is the row the SQL below reads back.
    const QModelIndex posX = m->index(0, Col(m, "PosX"));
    struct Cas {
        const char* saisie;
        const char* stocke; // "" : refused with the message, the base unchanged
    };
    // The values sit on both sides of the limits: 2147483647 is accepted and 2147483648 refused,
    // and likewise at the negative end. The twenty-digit number does not even fit in 64 bits and
    // must be refused in the same way, not cut down to something that fits.
    const Cas cas[] = {
        {"3000000000", ""}, {"2147483648", ""}, {"-2147483649", ""}, {"99999999999999999999", ""},
        {"2147483647", "2147483647"}, {"-2147483648", "-2147483648"},
    };
    for (const Cas& k : cas) {
        SCOPED_TRACE(k.saisie);
        // Puts the known value back before each pass, so a refused entry must read 10 and cannot
        // be confused with the number stored by an earlier case.
        ASSERT_TRUE(st().BaseDAO.exec(QStringLiteral("UPDATE ULX_DescGoulottes SET PosX = 10")).ok());
        t.op.prompts.clear();
        const bool accepte = *k.stocke != 0;
        EXPECT_EQ(m->setData(posX, QString::fromLatin1(k.saisie)), accepte);
        // Succeeds after a refusal too, since the refused value did not enter the model and there
        // is nothing to write.
        EXPECT_TRUE(m->submit());
        if (accepte) {
            EXPECT_TRUE(t.op.prompts.isEmpty());
        } else {
            ASSERT_EQ(t.op.prompts.size(), 1);
            EXPECT_EQ(t.op.prompts[0].text, QStringLiteral("La valeur '") + QString::fromLatin1(k.saisie) +
                                                U("' ne convient pas au champ PosX (nombre attendu) : elle n'est pas enregistrée."));
        }
        EXPECT_EQ(Base(QStringLiteral("SELECT PosX FROM ULX_DescGoulottes WHERE CodeGoulotte = 'T0101'")),
                  QStringList{QString::fromLatin1(accepte ? k.stocke : "10")});
    }
}

// A value typed into a cell is written, or its refusal reported, before the table is read
// again for the filter or the add dialogue.
TEST_F(Editeur, APendingEditIsWrittenBeforeTheTableIsShownAgain)
{
    FrmParamsChg f(st());
    f.show();
    f.Option1_Click(3);
    QSqlTableModel* m = f.Modele();
    auto* filtre = f.findChild<QLineEdit*>(QStringLiteral("Txt_Filtre"));
    auto* ajout = f.findChild<QPushButton*>(QStringLiteral("Bt_AjoutEnr"));
    // Reads the user along with the value, so the checks also show that the row was stamped when
    // the pending edit was written.
    const auto posX = [this] {
        return Base(QStringLiteral("SELECT PosX, usermodif FROM ULX_DescGoulottes WHERE CodeGoulotte = 'T0101'"));
    };
    struct Cas {
        const char* filtreAvant;
        bool ajout; // else a letter typed into the filter
    };
    // Both ways of leaving the cell, typing in the filter and opening the add dialogue, are tried
    // from an empty filter and from one that already narrows the list to T0101.
    const Cas cas[] = {{"", false}, {"t0101", false}, {"T0101", true}, {"", true}};
    int valeur = 20;
    for (const Cas& k : cas) {
        SCOPED_TRACE(std::string(k.filtreAvant) + (k.ajout ? " ajout" : " filtre"));
        filtre->setText(QString::fromLatin1(k.filtreAvant));
        // Setting the filter reads the table again, so the row is looked up after it and not kept
        // from one pass to the next.
        const int ligne = static_cast<int>(Colonne(m, "CodeGoulotte").indexOf(QStringLiteral("T0101")));
        ASSERT_GE(ligne, 0);
        t.op.prompts.clear();
        // The value grows with each pass, from 21 to 24, so an edit that was lost would show up as
        // the previous number.
        ASSERT_TRUE(m->setData(m->index(ligne, Col(m, "PosX")), QString::number(++valeur)));
        if (k.ajout) {
            // An empty answer adds nothing. The question itself is recorded as a prompt, hence the
            // count of 1 for this path and 0 for the filter.
            t.op.inputAnswers.enqueue(QString());
            ajout->click();
        } else {
            filtre->insert(QStringLiteral("X"));
        }
        EXPECT_EQ(posX(), QStringList{QString::number(valeur) + QStringLiteral("|MARTIN")});
        EXPECT_EQ(t.op.prompts.size(), k.ajout ? 1 : 0);
    }

    // A write the base refuses is reported; the add dialogue is not opened over the report.
    for (const QString& sql : testbases::RefusalTrigger("refus", "BEFORE UPDATE ON ULX_DescGoulottes", "ecriture refusee"))
        ASSERT_TRUE(st().BaseDAO.exec(sql).ok());
    // No answer is queued for the add button, because its question must not be asked. The single
    // prompt expected is the error report, and the base must still hold 24, the last value
    // accepted before the trigger.
    for (bool parAjout : {false, true}) {
        SCOPED_TRACE(parAjout);
        filtre->clear();
        t.op.prompts.clear();
        ASSERT_TRUE(m->setData(m->index(0, Col(m, "PosX")), QStringLiteral("77")));
        if (parAjout)
            ajout->click();
        else
            filtre->insert(QStringLiteral("T"));
        ASSERT_EQ(t.op.prompts.size(), 1);
        EXPECT_EQ(t.op.prompts[0].icon, MsgIcon::Critical);
        EXPECT_TRUE(t.op.prompts[0].text.contains(QStringLiteral("ecriture refusee")));
        EXPECT_EQ(posX(), QStringList{QString::number(valeur) + QStringLiteral("|MARTIN")});
    }
}

TEST_F(Editeur, AddDialogue)
{
    // Removes the tray so that adding Z01 below fails because station 1 has no cabinet Z, and not
    // because the code already exists.
    ASSERT_TRUE(st().BaseDAO.exec(QStringLiteral("DELETE FROM ULX_DescPlateaux WHERE CodePlateau = 'Z01'")).ok());
    FrmParamsChg f(st());
    auto* filtre = f.findChild<QLineEdit*>(QStringLiteral("Txt_Filtre"));
    struct Cas {
        int option;
        const char* reponse;
        const char* message; // "" : none
        MsgIcon icone;
        const char* requete;  // the rows after
        const char* attendu;
    };
    // The cases build on each other, so their order matters. Cabinets start at 4: "b" makes 5, "B"
    // and "zed" are refused as B and Z, "q'" makes 6 as Q. A cabinet name is the first character
    // in upper case, and Z counts as taken although station 2 owns it. Chutes start at 3: "a0101"
    // makes 4, "T'%0101" makes 5. Codes that are too short or too long, such as "A01" or
    // "T01234567890", are dropped without a message. E0101 is refused even though station 1 has a
    // cabinet E.
    const Cas cas[] = {
        {1, "b", "", MsgIcon::None, "SELECT NomMeuble, typeMeuble, Face, CodeChargeur, profondeur, usermodif, DateModif IS NULL "
                                    "FROM ULX_DescMeubles WHERE NomMeuble = 'B'", "B|A|1|1|640|MARTIN|1"},
        {1, "B", "Ce meuble existe deja", MsgIcon::None, "SELECT count(*) FROM ULX_DescMeubles", "5"},
        {1, "zed", "Ce meuble existe deja", MsgIcon::None, "SELECT count(*) FROM ULX_DescMeubles", "5"},
        {1, "q'", "", MsgIcon::None, "SELECT profondeur IS NULL FROM ULX_DescMeubles WHERE NomMeuble = 'Q'", "1"},
        {1, "", "", MsgIcon::None, "SELECT count(*) FROM ULX_DescMeubles", "6"},
        {2, "A1", "", MsgIcon::None, "SELECT count(*) FROM ULX_DescPlateaux", "2"},
        {2, "e01", "Ce plateau existe deja", MsgIcon::Critical, "SELECT count(*) FROM ULX_DescPlateaux", "2"},
        {2, "Z01", "ce plateau n'a pas de meuble dans ce chargeur", MsgIcon::Critical, "SELECT count(*) FROM ULX_DescPlateaux", "2"},
        {2, "e05", "", MsgIcon::None, "SELECT usermodif, DateModif IS NULL FROM ULX_DescPlateaux WHERE CodePlateau = 'E05'", "MARTIN|1"},
        {3, "A01", "", MsgIcon::None, "SELECT count(*) FROM ULX_DescGoulottes", "3"},
        {3, "T0101", "Cette goulotte existe deja", MsgIcon::Critical, "SELECT count(*) FROM ULX_DescGoulottes", "3"},
        {3, "E0101", "cette goulotte n'a pas de meuble dans ce chargeur", MsgIcon::Critical, "SELECT count(*) FROM ULX_DescGoulottes", "3"},
        {3, "a0101", "", MsgIcon::None, "SELECT usermodif, DateModif IS NULL FROM ULX_DescGoulottes WHERE CodeGoulotte = 'A0101'", "MARTIN|1"},
        {3, "T'%0101", "", MsgIcon::None, "SELECT count(*) FROM ULX_DescGoulottes WHERE CodeGoulotte = 'T''%0101'", "1"},
        {3, "T01234567890", "", MsgIcon::None, "SELECT count(*) FROM ULX_DescGoulottes", "5"},
    };
    for (const Cas& k : cas) {
        f.Option1_Click(k.option);
        // Leaves something in the filter, since the add button must empty it; otherwise a new row
        // could be hidden by the old filter.
        filtre->setText(QStringLiteral("X"));
        t.op.prompts.clear();
        // The reply is queued before the click because the dialogue takes it while the click is
        // being handled.
        t.op.inputAnswers.enqueue(U(k.reponse));
        f.findChild<QPushButton*>(QStringLiteral("Bt_AjoutEnr"))->click();
        EXPECT_TRUE(filtre->text().isEmpty());
        // The first prompt is the question, worded for the table in use; a refusal comes second.
        // When none is expected, the count must stay at 1, so an unexpected error also fails the
        // test.
        ASSERT_GE(t.op.prompts.size(), 1);
        EXPECT_EQ(t.op.prompts[0].text, k.option == 1   ? U("Nom du meubles à ajouter (A-Z ou 1-9)")
                                        : k.option == 2 ? U("Nom du Plateaux à ajouter (MRR)")
                                                        : U("Nom de la goulotte à ajouter (MRRCC)"));
        if (*k.message) {
            ASSERT_EQ(t.op.prompts.size(), 2) << k.reponse;
            EXPECT_EQ(t.op.prompts[1].text, U(k.message));
            EXPECT_EQ(t.op.prompts[1].icon, k.icone);
        } else {
            EXPECT_EQ(t.op.prompts.size(), 1) << k.reponse;
        }
        EXPECT_EQ(Base(U(k.requete)), QStringList{U(k.attendu)}) << k.reponse;
    }
    // The new rows show at once.
    f.Option1_Click(3);
    EXPECT_TRUE(Colonne(f.Modele(), "CodeGoulotte").contains(QStringLiteral("A0101")));
}

TEST_F(Editeur, TranslationLoadReadsNoTable)
{
    st().Traduction().FormEnTraduction = QStringLiteral("FRMPARAMSCHG");
    // With the base closed, the form has to open without depending on any table.
    st().BaseDAO.close();
    t.op.zone.clear();
    FrmParamsChg f(st());
    EXPECT_TRUE(f.TableEnCours().isEmpty());
    EXPECT_EQ(f.Modele(), nullptr);
    EXPECT_TRUE(t.op.zone.isEmpty());
    // The controls are still created, so their texts are there to be translated even though no
    // model is loaded.
    EXPECT_EQ(f.findChildren<QRadioButton*>(QStringLiteral("Option1")).size(), 5);
}

TEST_F(Editeur, ParamStartShowsTheEditorModalBeforeTheStartGoesOn)
{
    FrmUlmix w(st());
    Robot robot(st());
    FenetreDemarrageUlmix fenetre(w);
    Demarrage d(st(), robot, fenetre);
    bool vu = false;
    QTimer attente;
    attente.setInterval(5);
    // Chargement does not return while the modal editor is open, so the checks run from a timer
    // inside the editor's own event loop. It fires every 5 ms and returns at once until the active
    // modal window is the editor.
    QObject::connect(&attente, &QTimer::timeout, [&] {
        auto* editeur = qobject_cast<FrmParamsChg*>(QApplication::activeModalWidget());
        if (!editeur)
            return;
        // Stopped before anything else, so the handler cannot run a second time if the clicks
        // below let events through.
        attente.stop();
        vu = true;
        EXPECT_EQ(st().UtilisateurSav, "Params");
        EXPECT_FALSE(st().BaseDAO.isOpen());
        EXPECT_TRUE(t.op.prompts.isEmpty()); // the start waits for the editor
        EXPECT_GT(editeur->Modele()->rowCount(), 0);
        // The add dialogue works on the editor's own connection.
        editeur->Option1_Click(1);
        t.op.inputAnswers.enqueue(QStringLiteral("k"));
        editeur->findChild<QPushButton*>(QStringLiteral("Bt_AjoutEnr"))->click();
        // The answer "k" must be stored as K and appear in the model at once, without reopening
        // the table.
        const int k = static_cast<int>(Colonne(editeur->Modele(), "NomMeuble").indexOf(QStringLiteral("K")));
        ASSERT_GE(k, 0);
        EXPECT_EQ(Colonne(editeur->Modele(), "usermodif").at(k), "Params");
        // This click is what lets Chargement go on; as long as the editor stays open, the call
        // below does not return.
        editeur->findChild<QPushButton*>(QStringLiteral("Bt_Fermer"))->click();
    });
    attente.start();
    ASSERT_TRUE(d.Chargement(QStringLiteral("CHG=1 PARAM=")));
    // Without this, a start that did not open the editor would skip the checks in the timer
    // unnoticed.
    EXPECT_TRUE(vu);
    // The name "Params" serves only while the editor is open and must not stay on as the user of
    // the started station.
    EXPECT_TRUE(st().UtilisateurSav.isEmpty());
    ASSERT_FALSE(t.op.prompts.isEmpty());
    // The last prompt is checked, not the first, because the question of the add dialogue was
    // recorded before it. Since the list was empty when the editor appeared, this also shows that
    // the start message came afterwards.
    EXPECT_EQ(t.op.prompts.last().text, U("Appuyer sur 'OK' pour démarrer le programme ULMIX"));
}
