// Background work below the user-interface thread: the thread that asks is lowered, and only it
// (on Linux a nice value belongs to each thread; the process's other threads, the one that
// draws the windows among them, keep theirs).
#include "platform/ThreadPriority.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(ThreadPriority, LowersTheCallingThreadAlone) {
    const int principal = Platform::thisThreadsNiceValue();
    int antes = 0;
    int depois = 0;
    std::thread trabalho([&] {
        antes = Platform::thisThreadsNiceValue();
        Platform::lowerThisThreadsPriority();
        depois = Platform::thisThreadsNiceValue();
    });
    trabalho.join();
    EXPECT_EQ(antes, principal);
    EXPECT_EQ(depois, std::min(antes + 10, 19));
    EXPECT_EQ(Platform::thisThreadsNiceValue(), principal);
}

} // namespace
