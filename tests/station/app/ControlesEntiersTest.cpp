// Every control whole at the windows' opening size on a 1280 x 800 screen: the main window's
// tab pages (and the pages of the tabs inside them) show all their controls without
// scrolling, the tips window and the store graph their whole row of controls, and no caption
// of a label, box or button is cut. On a 1024 x 768 screen every control is whole too, where
// a page's scroll bars reach it.
#include "station/app/ProgrammeUlmix.h"
#include "station/ui/FrmAstuces.h"
#include "station/ui/FrmGraph.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>

#include <functional>

namespace controles_entiers_test {

namespace {


QString Nom(const QWidget* w)
{
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName() +
           QLatin1Char(' ') + w->property("index").toString();
}

QString Texte(const QWidget* w)
{
    if (const auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    return {};
}

// Every control shown inside `zone` lies inside its visible rectangle and inside each of the
// frames that hold it, and a label, box or button with a caption is at least as wide as its
// caption needs; one line per fault.
QStringList Defauts(QWidget* zone, const QRect& visible)
{
    QStringList defauts;
    for (QWidget* c : zone->findChildren<QWidget*>()) {
        if (!c->isVisibleTo(zone) || c->isWindow())
            continue;
        const QRect r(c->mapTo(zone, QPoint(0, 0)), c->size());
        // What the frames between it and the zone leave in sight; a scrolled view's content
        // is not clipped by its view (its scroll bars reach it).
        QRect clip = visible;
        for (QWidget* a = c->parentWidget(); a && a != zone; a = a->parentWidget()) {
            if (qobject_cast<QAbstractScrollArea*>(a->parentWidget()))
                break;
            clip &= QRect(a->mapTo(zone, QPoint(0, 0)), a->size());
        }
        if (!clip.contains(r))
            defauts << QStringLiteral("%1 at (%2,%3 %4x%5) outside (%6x%7)")
                           .arg(Nom(c))
                           .arg(r.x())
                           .arg(r.y())
                           .arg(r.width())
                           .arg(r.height())
                           .arg(visible.width())
                           .arg(visible.height());
        // What a caption needs: a label's or a box's size hint; a push button's hint has a
        // least width of the style's, its caption needs its text and the button's frame.
        const auto* label = qobject_cast<const QLabel*>(c);
        int besoin = -1;
        if ((label && !label->wordWrap() && label->pixmap().isNull()) || qobject_cast<const QCheckBox*>(c) ||
            qobject_cast<const QRadioButton*>(c))
            besoin = c->sizeHint().width();
        else if (qobject_cast<const QPushButton*>(c))
            besoin = c->fontMetrics().horizontalAdvance(QString(Texte(c)).remove(QLatin1Char('&'))) + 8;
        if (besoin >= 0 && !Texte(c).isEmpty() && c->width() < besoin)
            defauts << QStringLiteral("%1 \"%2\" %3 wide for %4").arg(Nom(c), Texte(c)).arg(c->width()).arg(besoin);
    }
    return defauts;
}

// Each page of the tab control in turn, and within each the pages of the tab controls it
// holds: act on each as it is shown.
void ChaquePage(QTabWidget* onglets, const std::function<void(const QString&)>& controle)
{
    for (int i = 0; i < onglets->count(); ++i) {
        onglets->setCurrentIndex(i);
        QCoreApplication::processEvents();
        const QString page = onglets->objectName() + QLatin1Char(' ') + onglets->tabText(i);
        controle(page);
        for (QTabWidget* dedans : onglets->widget(i)->findChildren<QTabWidget*>()) {
            for (int j = 0; j < dedans->count(); ++j) {
                dedans->setCurrentIndex(j);
                QCoreApplication::processEvents();
                controle(page + QStringLiteral(" / ") + dedans->tabText(j));
            }
        }
    }
}

} // namespace

// The windows as the program composes them (every frame filled), the loading zone with its
// keypad and with its delivery-note frame, on each screen: on the smaller one the main tabs'
// pages scroll, and every control is whole in the page its scroll bars move, which show
// wherever the page is larger than its view.
class ControlesEntiers : public ::testing::TestWithParam<QSize> {};

INSTANTIATE_TEST_SUITE_P(Ecrans, ControlesEntiers, ::testing::Values(QSize(1280, 800), QSize(1024, 768)),
                         [](const auto& info) {
                             return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

TEST_P(ControlesEntiers, EveryControlOfTheWindowsIsWholeAtTheirOpeningSize)
{
    const QSize kEcran = GetParam();
    const bool defile = kEcran.width() < 1280;
    TestStation t;
    Station& s = *t.station;
    ProgrammeUlmix programme(t.op, t.clock);
    FrmUlmix& principale = programme.window;
    // The carriage's position reply at its longest.
    programme.station.Position().SetrepPosition(QStringLiteral("0000451600002000W"));
    principale.FixeTaille(kEcran);
    principale.show();
    QCoreApplication::processEvents();
    EXPECT_LE(principale.width(), kEcran.width());
    EXPECT_LE(principale.height(), kEcran.height());

    FrmAstuces trucs(programme.astuces, s.RepertoireBase + QStringLiteral("TrucsEtAstucesUlmix.txt"), {});
    trucs.show();
    FrmGraph graphique(s);
    graphique.show();
    QCoreApplication::processEvents();

    struct Fenetre {
        const char* nom;
        std::function<void(const std::function<void(const QString&, QWidget*, const QRect&)>&)> zones;
    };
    const Fenetre fenetres[] = {
        {"main window's tabs, the keypad shown",
         [&](const auto& controle) {
             programme.panneauxTampon.AfficheClavierTampon(true);
             // The pages scroll only where the screen is too small: their whole content is
             // in the page's view.
             ChaquePage(principale.findChild<QTabWidget*>(QStringLiteral("SSTab1")), [&](const QString& page) {
                 auto* zone = qobject_cast<QScrollArea*>(
                     principale.findChild<QTabWidget*>(QStringLiteral("SSTab1"))->currentWidget());
                 ASSERT_NE(zone, nullptr);
                 QWidget* vue = zone->viewport();
                 if (!defile) {
                     controle(page, vue, vue->rect());
                     return;
                 }
                 QWidget* contenu = zone->widget();
                 EXPECT_TRUE(contenu->width() <= vue->width() || zone->horizontalScrollBar()->isVisible())
                     << page.toStdString() << ": wider than its view, without a scroll bar";
                 EXPECT_TRUE(contenu->height() <= vue->height() || zone->verticalScrollBar()->isVisible())
                     << page.toStdString() << ": higher than its view, without a scroll bar";
                 controle(page, contenu, contenu->rect());
             });
         }},
        {"loading zone, the delivery-note frame shown",
         [&](const auto& controle) {
             programme.panneauxTampon.AfficheClavierTampon(false);
             auto* onglets = principale.findChild<QTabWidget*>(QStringLiteral("SSTab1"));
             onglets->setCurrentIndex(0);
             QCoreApplication::processEvents();
             auto* zone = qobject_cast<QScrollArea*>(onglets->currentWidget());
             QWidget* vue = defile ? zone->widget() : zone->viewport();
             controle(onglets->tabText(0), vue, vue->rect());
         }},
        {"main window's other tabs and rows",
         [&](const auto& controle) {
             ChaquePage(principale.findChild<QTabWidget*>(QStringLiteral("SSTab_Msgs")), [&](const QString& page) {
                 controle(page, &principale, principale.rect());
             });
         }},
        {"tips", [&](const auto& controle) { controle(QStringLiteral("frmAstuces"), &trucs, trucs.rect()); }},
        {"store graph",
         [&](const auto& controle) { controle(QStringLiteral("FrmGraph"), &graphique, graphique.rect()); }},
    };
    for (const Fenetre& f : fenetres) {
        SCOPED_TRACE(f.nom);
        f.zones([](const QString& page, QWidget* zone, const QRect& visible) {
            const QStringList defauts = Defauts(zone, visible);
            EXPECT_TRUE(defauts.isEmpty()) << page.toStdString() << ":\n  " << defauts.join("\n  ").toStdString();
        });
    }
}

} // namespace controles_entiers_test
