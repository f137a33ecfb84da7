#include "platform/FontWarmUp.h"

#include "platform/ThreadPriority.h"

#include <fontconfig/fontconfig.h>

#include <future>
#include <mutex>

namespace Platform {

namespace {

struct WarmUp {
    std::mutex mutex;
    bool started = false;
    // Its destructor waits for the thread: a program that ends before finish() still ends
    // with the thread ended.
    std::future<void> result;
};

WarmUp& warmUp() {
    static WarmUp instance;
    return instance;
}

} // namespace

void FontWarmUp::start() {
    WarmUp& state = warmUp();
    std::lock_guard lock(state.mutex);
    if (state.started)
        return;
    state.started = true;
    // FcInit loads the process's current configuration once; Qt's font database calls it too
    // and finds it loaded. A failure leaves the configuration unloaded, and Qt meets and
    // reports it as it would have without the warm-up. The thread runs below the
    // user-interface thread, which meanwhile makes the application object and its connection
    // to the X server.
    state.result = std::async(std::launch::async, [] {
        lowerThisThreadsPriority();
        static_cast<void>(FcInit());
    });
}

void FontWarmUp::finish() {
    WarmUp& state = warmUp();
    std::lock_guard lock(state.mutex);
    if (state.result.valid())
        state.result.get();
}

} // namespace Platform
