#pragma once

#include <QString>

namespace Database {

// The first connection of the process to an embedded database loads the Firebird engine and
// opens the file, which takes tens of milliseconds; at start-up the main window would wait for
// it. The warm-up does that work on a thread of its own while the program builds its windows.
// The first connection then made to the same file as SYSDBA, in WIN1252 and dialect 3 (what the
// connection module asks for), takes the warm-up's attachment over instead of attaching again:
// the embedded engine asks no password, so the two are the same. Any other connection attaches
// as usual, with the usual error handling. The warm-up's own outcome is never shown: when it
// failed, the real connection fails or succeeds on its own.
class EngineWarmUp {
public:
    // Starts opening the database at path, when it names a file of this machine; a database on
    // a server, an empty path or a call while a warm-up runs starts nothing.
    static void start(const QString& path);
    // Waits until the warm-up's attach has ended, keeping its attachment. Every embedded
    // connection calls it first: the engine makes a second attach that starts while the first
    // one is still opening the file wait a whole second.
    static void waitForAttach();
    // Waits for the warm-up to end and lets its attachment go when no connection took it over;
    // the database stays open only through the connections of the program. Safe to call at any
    // time, more than once.
    static void finish();
    // True from a start that began a warm-up until a connection takes it over or it finishes.
    static bool running();
};

} // namespace Database
