#include "station/ui/FrmUlmix.h"
#include "station/ui/WindowOperator.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>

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

} // namespace window_operator_test
