#include "platform/ThreadPriority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace Platform {

namespace {

// On Linux the nice value belongs to each thread: PRIO_PROCESS with a thread's id reaches that
// thread alone.
id_t thisThread() {
    return static_cast<id_t>(gettid());
}

} // namespace

void lowerThisThreadsPriority() {
    // Raising one's own nice value needs no privilege; a failure leaves the thread as it was,
    // which only costs speed.
    static_cast<void>(setpriority(PRIO_PROCESS, thisThread(), thisThreadsNiceValue() + 10));
}

int thisThreadsNiceValue() {
    errno = 0;
    const int value = getpriority(PRIO_PROCESS, thisThread());
    return errno == 0 ? value : 0;
}

} // namespace Platform
