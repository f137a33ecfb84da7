#pragma once

namespace Platform {

// Turns core dumps off for the calling process: its memory holds the plain secrets of the
// settings file (service passwords, the protection key) and must never land in a core file,
// whatever the system's core pattern. RLIMIT_CORE 0 stops the plain core file; the process
// being not dumpable also stops a core handler behind a pipe and other users' debuggers.
// Returns false when either call failed.
bool disableCoreDumps();

} // namespace Platform
