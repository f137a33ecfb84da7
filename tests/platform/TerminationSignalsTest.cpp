// SIGTERM and SIGINT reach the program's event loop, also after a library has put a handler of
// its own in place (as the database client does once loaded).
#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

volatile sig_atomic_t libraryHandlerRan = 0;
void libraryHandler(int) { libraryHandlerRan = 1; }

TEST(TerminationSignals, EachSignalEndsInTheEventLoopAfterTakingItBack) {
    QList<int> received;
    {
        Platform::TerminationSignals signals([&](int signal) {
            received << signal;
            QCoreApplication::exit(0);
        });
        for (const int signal : {SIGTERM, SIGINT}) {
            // A library loaded meanwhile claims the signal; taking it back wins it again.
            std::signal(signal, libraryHandler);
            Platform::TerminationSignals::take();
            QTimer::singleShot(0, [signal] { std::raise(signal); });
            QTimer guard; // the loop left running: the signal never reached it
            guard.setSingleShot(true);
            QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
            guard.start(10000);
            EXPECT_EQ(QCoreApplication::exec(), 0) << signal;
        }
    }
    EXPECT_EQ(received, (QList<int>{SIGTERM, SIGINT}));
    EXPECT_EQ(libraryHandlerRan, 0);
    // Gone with its object: nothing is left to answer the signal.
    struct sigaction now {};
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// The thread that owns the object may be held in a call that does not return (an attach to a
// server that never answers): the signal then ends the process, as killed by it, once the grace
// time is over. A signal that the event loop took leaves the program to end its own way.
TEST(TerminationSignalsDeathTest, AHeldLoopEndsByTheSignalAfterTheGraceTime) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        QElapsedTimer timer;
        timer.start();
        EXPECT_EXIT(
            {
                Platform::TerminationSignals signals([](int) {});
                std::raise(signal);
                for (;;)
                    ::pause(); // held: the event loop never runs
            },
            ::testing::KilledBySignal(signal), "");
        EXPECT_LT(timer.elapsed(), (Platform::TerminationSignals::graceSeconds + 8) * 1000);
    }
    EXPECT_EXIT(
        {
            Platform::TerminationSignals signals([](int) { QCoreApplication::exit(0); });
            QTimer::singleShot(0, [] { std::raise(SIGTERM); });
            QCoreApplication::exec();
            ::sleep(Platform::TerminationSignals::graceSeconds + 1);
            std::_Exit(7);
        },
        ::testing::ExitedWithCode(7), "");
}

} // namespace
