// Test main: an application object for Qt, offscreen windows, GoogleTest.
#include "tests/support/TestBases.h"

#include <gtest/gtest.h>

#ifdef BRELITH_TEST_GUI
#include <QApplication>
using TestApp = QApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

#include <cstdlib>

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Tests play no sound, nor do the programs they start: a sound backend the audio library
    // loads and unloads again leaves the leak checker a stale thread-local range, on which it
    // crashes at exit. A driver of no such name makes every playback fail quietly at once.
    if (!std::getenv("CANBERRA_DRIVER"))
        setenv("CANBERRA_DRIVER", "none", 1);
    ::testing::InitGoogleTest(&argc, argv);
    // A run that cannot be made here runs no test, and says so by its return code: the test
    // entry is counted as skipped, never as passed.
    if (!testbases::InstallEnvironment())
        return BRELITH_TEST_SKIP_CODE;
    TestApp app(argc, argv);
    return RUN_ALL_TESTS();
}
