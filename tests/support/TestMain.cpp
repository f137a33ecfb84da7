#include <QApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

namespace Testing {
// A test binary whose tests need the program's own application object defines this; every
// other binary gets a plain QApplication.
[[gnu::weak]] std::unique_ptr<QApplication> createApplication(int& argc, char** argv);
// A test binary whose tests need a real display defines this: it makes one ready and answers
// the Qt platform to use. Every other binary runs offscreen.
[[gnu::weak]] QByteArray prepareDisplay();
} // namespace Testing

// Leaks inside third-party libraries that live for the whole process are not ours to fix.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfbclient\nleak:libEngine12\nleak:libfontconfig\nleak:libQt6Gui\n"
           "leak:libQt6Core\nleak:libQt6Widgets\nleak:libQt6WebEngineCore\nleak:libdbus\n"
           "leak:libglib\nleak:libgobject\nleak:libodbc\nleak:libtdsodbc\nleak:libcurl\n"
           "leak:libcrypto\nleak:libssl\nleak:psqlodbcw\nleak:libpq\nleak:libsqlite3odbc\n"
           "leak:libsqlite3\n";
}

// The browser engine's own code (not built with the sanitizer) frees some of its objects through
// a base of another size when a page goes; the sanitizer reports that as a mismatch in a library
// that is not ours to fix. Every other check stays on.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }

#if defined(__SANITIZE_ADDRESS__)
namespace {
// The leak check runs last at exit and stops every thread to read its stack. A thread that is
// still on its way out then (the database engine's, stopped by its own exit handler a moment
// before) can crash that check: "Tracer caught signal 11", a failed test whose body passed. So
// the exit waits until the process's threads have stopped going away, a short while at most.
std::size_t threadCount() {
    std::error_code error;
    std::size_t count = 0;
    for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
         it.increment(error))
        ++count;
    return count;
}

void waitForExitingThreads() {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + seconds(3);
    std::size_t last = threadCount();
    auto stableSince = steady_clock::now();
    while (steady_clock::now() < deadline && steady_clock::now() - stableSince < milliseconds(40)) {
        std::this_thread::sleep_for(milliseconds(5));
        const std::size_t now = threadCount();
        if (now != last) {
            last = now;
            stableSince = steady_clock::now();
        }
    }
}
} // namespace
#endif

// Every test binary runs offscreen (unless it asks for a display), with a user folder of its
// own (the protection key lives there), and knows where the built programs and the sources are.
int main(int argc, char** argv) {
#if defined(__SANITIZE_ADDRESS__)
    // Registered before anything else is, so it runs after every other exit handler of ours.
    std::atexit(waitForExitingThreads);
#endif
    qputenv("QT_QPA_PLATFORM",
            Testing::prepareDisplay ? Testing::prepareDisplay() : QByteArray("offscreen"));
    qputenv("HOME", CORVANA_TEST_HOME);
    qputenv("XDG_CONFIG_HOME", CORVANA_TEST_HOME "/.config");
    qputenv("XDG_DATA_HOME", CORVANA_TEST_HOME "/.local/share");
    qputenv("XDG_RUNTIME_DIR", CORVANA_TEST_HOME "/runtime");
    qputenv("CORVANA_BIN_DIR", CORVANA_BIN_DIR);
    qputenv("CORVANA_SOURCE_DIR", CORVANA_SOURCE_DIR);
    // The engine mode of the programs (SuperClassic, from their own Firebird configuration), so
    // that a test and a program it starts can have one embedded file open together.
    qputenv("FIREBIRD", CORVANA_BIN_DIR "/firebird");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    const std::unique_ptr<QApplication> application =
        Testing::createApplication ? Testing::createApplication(argc, argv)
                                   : std::make_unique<QApplication>(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
