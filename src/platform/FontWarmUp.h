#pragma once

namespace Platform {

// A process reads the system's font configuration (fontconfig: a few dozen XML files) at the
// first text it lays out, some ten milliseconds of processor time. The program's main window
// lays out its captions before it appears, while a bare window never does: the warm-up reads
// the configuration on a thread of its own as the program starts, beside the application
// object's construction, and the main thread then finds it read. Both calls are safe at any
// time, more than once, from any thread.
class FontWarmUp {
public:
    // Starts reading the configuration; does nothing while it runs or once it has run.
    static void start();
    // Waits until the reading has ended. Called before the first text is laid out, so the main
    // thread does not read the configuration a second time beside it; does nothing without a
    // start.
    static void finish();
};

} // namespace Platform
