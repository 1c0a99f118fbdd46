/*
 * Drives the list window through the operator that owns it and, for printing and layout, on its
 * own. Setting a text through WindowOperator creates the window hidden, AfficheListe shows it, and
 * closing it discards both window and text, so the next text starts a new one. Text passes through
 * the operator with CR LF line ends but is held in the editor with LF alone. Printing goes to PDF
 * files in a temporary folder, whose pages are then counted.
 */
#include "station/ui/FrmListe.h"
#include "station/ui/WindowOperator.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFrame>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace frm_liste_test {

namespace {

// Searches the top-level widgets, hidden ones included, so a window that is loaded but not yet
// shown is found too. Gives null when there is none.
FrmListe* FenetreListe()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<FrmListe*>(w))
            return f;
    return nullptr;
}

// Lets a closed window finish deleting itself.
void Supprimees()
{
    // A deferred deletion waits for the event loop, which the test body does not run, so it is
    // forced here; the null receiver covers all objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int Pages(const QString& pdf)
{
    QFile f(pdf);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // The class [^s] leaves out the "/Type /Pages" tree node, so one match stands for one page. An
    // unreadable file gives -1, which fails both page checks below.
    return static_cast<int>(QString::fromLatin1(f.readAll()).count(QRegularExpression("/Type\\s*/Page[^s]")));
}

TEST(FrmListe, TextSetBeforeShowingLoadsTheWindowHidden)
{
    WindowOperator op;
    int chargements = 0;
    op.ChargementListe = [&](QWidget* w) {
        EXPECT_EQ(w->objectName(), "FrmListe");
        ++chargements;
    };
    EXPECT_EQ(op.ListeTexte(), "");
    // Reading the text must not create the window; writing it does, on the next call.
    EXPECT_EQ(FenetreListe(), nullptr);

    op.SetListeTexte("titre\r\nligne 1\r\n");
    FrmListe* f = FenetreListe();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(chargements, 1);
    EXPECT_EQ(f->Text1()->toPlainText(), "titre\nligne 1\n");

    op.AfficheListe();
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->windowTitle(), "Liste");
    EXPECT_TRUE(f->Text1()->font().fixedPitch());

    // Appending line after line, and what the operator types, read back with CR LF.
    op.SetListeTexte(op.ListeTexte() + "ligne 2\r\n");
    f->Text1()->moveCursor(QTextCursor::End);
    f->Text1()->insertPlainText("à la main");
    EXPECT_EQ(op.ListeTexte(), "titre\r\nligne 1\r\nligne 2\r\nà la main");
    // A new list replaces the old one in the same window.
    op.SetListeTexte("autre\r\n");
    EXPECT_EQ(f->Text1()->toPlainText(), "autre\n");
    EXPECT_EQ(FenetreListe(), f);
    EXPECT_EQ(chargements, 1);
}

TEST(FrmListe, ClosingDiscardsTheWindowAndItsText)
{
    WindowOperator op;
    int chargements = 0;
    op.ChargementListe = [&](QWidget*) { ++chargements; };
    op.SetListeTexte("première liste\r\n");
    op.AfficheListe();
    FrmListe* f = FenetreListe();
    ASSERT_NE(f, nullptr);

    // After this click and Supprimees, f points to a deleted window, hence the new lookups below.
    f->findChild<QPushButton*>("Bt_Fermer")->click();
    Supprimees();
    EXPECT_EQ(FenetreListe(), nullptr);
    EXPECT_EQ(op.ListeTexte(), "");

    // A caller still appending gets a fresh, empty window.
    op.SetListeTexte(op.ListeTexte() + "suite\r\n");
    ASSERT_NE(FenetreListe(), nullptr);
    EXPECT_EQ(FenetreListe()->Text1()->toPlainText(), "suite\n");
    EXPECT_EQ(chargements, 2);
}

TEST(FrmListe, PrintedLinesFollowTheLineFeeds)
{
    struct Cas {
        const char* texte;
        QStringList lignes;
    };
    // The first and last cases differ: an empty text has no line, while a single CR LF is one
    // empty line.
    const Cas cas[] = {
        {"", {}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},      // a last line without its end is printed
        {"a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"a\rb\nc", {"ab", "c"}},    // a lone CR is dropped, a lone LF ends a line
        {"\r\n", {""}},
    };
    for (const Cas& c : cas)
        EXPECT_EQ(FrmListe::LignesAImprimer(c.texte), c.lignes) << c.texte;
}

TEST(FrmListe, PrintsTheCaptionAndTheTextToThePrinter)
{
    QTemporaryDir dir;
    FrmListe f;
    QString longue;
    for (int i = 1; i <= 200; ++i)
        longue += QString("ligne %1 de la liste\r\n").arg(i);
    f.SetTexte(longue);

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("liste.pdf"));
    ASSERT_TRUE(f.Imprime(printer));
    EXPECT_GT(Pages(dir.filePath("liste.pdf")), 1); // the pages break by themselves

    // An empty list still prints its caption.
    f.SetTexte(QString());
    printer.setOutputFileName(dir.filePath("vide.pdf"));
    ASSERT_TRUE(f.Imprime(printer));
    EXPECT_EQ(Pages(dir.filePath("vide.pdf")), 1);
}

TEST(FrmListe, KeepsItsSmallestSizeAndLaysOutTheTextAboveTheButtons)
{
    FrmListe f;
    f.show();
    f.resize(FrmListe::Pixels(5000), FrmListe::Pixels(3000));
    // The size asked for is below the minimum in both directions, so the window takes 7800 by
    // 5000, converted by Pixels.
    EXPECT_EQ(f.size(), QSize(FrmListe::Pixels(7800), FrmListe::Pixels(5000)));
    EXPECT_EQ(f.Text1()->geometry(), QRect(0, 0, f.width() - FrmListe::Pixels(100), f.height() - FrmListe::Pixels(1100)));
    EXPECT_EQ(f.findChild<QFrame*>("Frame1")->y(), f.height() - FrmListe::Pixels(1100));
    EXPECT_EQ(f.findChild<QPushButton*>("BtImprimer")->toolTip(), "Imprime cette liste");
}

} // namespace

} // namespace frm_liste_test
