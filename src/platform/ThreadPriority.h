#pragma once

namespace Platform {

// Work started on a thread of its own to have it ready early (the font configuration, the
// main window's pictures) must not slow down the thread that waits for it: on a machine with
// few processors it would take the processor the user-interface thread, the X server and the
// toolkit's event reader need between their quick exchanges. Lowers the calling thread's
// scheduling priority (nice +10), for as long as the thread lives; the other threads of the
// process keep theirs. Not for a thread that starts threads of its own that must run at the
// normal priority (they would inherit the lower one): the database engine's are such.
void lowerThisThreadsPriority();

// The calling thread's nice value (-20 to 19).
int thisThreadsNiceValue();

} // namespace Platform
