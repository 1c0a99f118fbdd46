#include "platform/signals/StopSignals.h"
#include "station/core/Evenements.h"
#include "station/ui/FrmUlmix.h"
#include "station/ui/WindowOperator.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTimer>

#include <csignal>
#include <functional>

namespace window_operator_test {

TEST(WindowOperator, MessageZoneOfTheMainWindowKeepsTheStationsLineEnds)
{
    TestEnvironment env;
    WindowOperator op;
    platform::VirtualClock clock;
    Station station(op, clock, env.baseFolder());
    station.Messages().AfficheMessage("avant la fenêtre", "*"); // kept until the window exists
    FrmUlmix w(station);
    op.Attach(&w, w.Fstatus());

    station.Messages().AfficheMessageSuite("a", "X");
    station.Messages().AfficheMessage("b", "X");
    EXPECT_EQ(w.Fstatus()->toPlainText(), "Zone message Fstatus\n* avant la fenêtre\nX ab\n");
    EXPECT_EQ(op.MessageZoneText(), "Zone message Fstatus\r\n* avant la fenêtre\r\nX ab\r\n");
    station.Messages().AfficheMessage("CLEAR", "");
    EXPECT_EQ(w.Fstatus()->toPlainText(), "");
}

// The idle pass's marker repeated takes the place of the one above it in the window's zone,
// which keeps showing its end.
TEST(WindowOperator, TheCycleMarkerRepeatedReplacesTheLineAboveIt)
{
    TestEnvironment env;
    WindowOperator op;
    platform::VirtualClock clock;
    Station station(op, clock, env.baseFolder());
    FrmUlmix w(station);
    op.Attach(&w, w.Fstatus());
    station.Messages().AfficheMessage("CLEAR", "");

    station.Messages().AfficheMessage("boite rangee", "C");
    for (int s = 1; s <= 5; ++s)
        station.Messages().AfficheMessage(QStringLiteral("10:00:0%1.0 ---  cycle auto  ---").arg(s), "C");
    EXPECT_EQ(w.Fstatus()->toPlainText(), "C boite rangee\nC 10:00:05.0 ---  cycle auto  ---\n");
    EXPECT_TRUE(w.Fstatus()->textCursor().atEnd());
}

// Nobody is at the screen when a service manager stops the program: a stop signal closes the
// box the operator has not answered as Escape would, and once it has come no box opens, so
// that the routine that asked goes on to its end.
TEST(WindowOperator, AStopSignalClosesTheOpenBoxAndNoneOpensAfterIt)
{
    WindowOperator op;
    op.PersonneNeVoitLEcran = [] { return false; }; // the boxes open, offscreen as they are
    platform::OnStopSignals([] { Evenements::DemandeFin(); });
    // What Escape would do, should a box be shown: after a while for a box the stop must
    // close, at once for one that must not open; counted either way.
    int fermeesParEchap = 0;
    QElapsedTimer ouverte;
    qint64 patience = 0;
    QTimer garde;
    garde.setInterval(20);
    QObject::connect(&garde, &QTimer::timeout, [&] {
        QWidget* boite = QApplication::activeModalWidget();
        if (!boite) {
            ouverte.invalidate();
            return;
        }
        if (!ouverte.isValid())
            ouverte.start();
        if (ouverte.elapsed() >= patience) {
            ++fermeesParEchap;
            if (auto* d = qobject_cast<QDialog*>(boite))
                d->reject();
        }
    });
    garde.start();

    struct Cas {
        const char* boite;
        std::function<QString()> demande;
        QString reponse; // what Escape answers
    };
    const auto reponse = [](MsgAnswer a) { return QString::number(static_cast<int>(a)); };
    const Cas cas[] = {
        {"yes or no", [&] { return reponse(op.MsgBox("Voulez-vous ?", MsgButtons::YesNo, MsgIcon::Question, {}, 0)); },
         reponse(MsgAnswer::No)},
        {"ok or cancel", [&] { return reponse(op.MsgBox("Continuer ?", MsgButtons::OkCancel, MsgIcon::None, {}, 0)); },
         reponse(MsgAnswer::Cancel)},
        {"ok", [&] { return reponse(op.MsgBox("Erreur", MsgButtons::OkOnly, MsgIcon::Critical, {}, 0)); },
         reponse(MsgAnswer::Ok)},
        {"input", [&] { return op.InputBox("nom de l'etagere", {}, "F01"); }, QString()},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.boite);
        Evenements::OublieFin();
        fermeesParEchap = 0;
        patience = 10000;
        QTimer::singleShot(100, [] { ::raise(SIGTERM); });
        EXPECT_EQ(c.demande(), c.reponse);
        EXPECT_EQ(fermeesParEchap, 0) << "the stop did not close the box";
        EXPECT_TRUE(Evenements::FinDemandee());

        patience = 0;
        EXPECT_EQ(c.demande(), c.reponse);
        EXPECT_EQ(fermeesParEchap, 0) << "a box opened after the stop";
    }
    platform::OnStopSignals({});
    Evenements::OublieFin();
}

// Offscreen nobody can click: a box answers at once as Escape would and leaves its title and
// text on the standard error and in the station's trace; an input box answers as cancelled.
TEST(WindowOperator, OffscreenABoxWritesItsTextAndAnswersAsEscapeWould)
{
    WindowOperator op;
    QStringList traces;
    op.Trace = [&traces](const QString& ligne) { traces << ligne; };
    // A box left open is closed after a while, and counted: none may wait.
    int attendues = 0;
    QTimer garde;
    garde.setInterval(2000);
    QObject::connect(&garde, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ++attendues;
            d->reject();
        }
    });
    garde.start();

    struct Cas {
        const char* boite;
        std::function<QString()> demande;
        QString reponse;
        QString ecrit; // on the standard error and in the trace
    };
    const auto reponse = [](MsgAnswer a) { return QString::number(static_cast<int>(a)); };
    const Cas cas[] = {
        {"ok", [&] { return reponse(op.MsgBox("Err: Com reseau\r\nport 1", MsgButtons::OkOnly, MsgIcon::Critical, {}, 0)); },
         reponse(MsgAnswer::Ok), "ULMIX: Err: Com reseau\nport 1 (sans écran: OK)"},
        {"yes or no, yes the default",
         [&] { return reponse(op.MsgBox("Voulez-vous ?", MsgButtons::YesNo, MsgIcon::Question, "Arrêt", 0)); },
         reponse(MsgAnswer::No), "Arrêt: Voulez-vous ? (sans écran: Non)"},
        {"abort, retry or ignore",
         [&] { return reponse(op.MsgBox("Défaut", MsgButtons::AbortRetryIgnore, MsgIcon::Exclamation, {}, 1)); },
         reponse(MsgAnswer::Ignore), "ULMIX: Défaut (sans écran: Ignorer)"},
        {"input", [&] { return op.InputBox("nom de l'etagere", {}, "F01"); }, QString(),
         "ULMIX: nom de l'etagere (sans écran: Annuler)"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.boite);
        traces.clear();
        attendues = 0;
        ::testing::internal::CaptureStderr();
        const QString r = c.demande();
        const QString erreur = QString::fromStdString(::testing::internal::GetCapturedStderr());
        EXPECT_EQ(r, c.reponse);
        EXPECT_EQ(attendues, 0) << "the box waited for a click";
        EXPECT_TRUE(erreur.contains(c.ecrit)) << erreur.toStdString();
        EXPECT_EQ(traces, QStringList{c.ecrit});
    }
}

} // namespace window_operator_test
