#include "database/EngineWarmUp.h"

#include "database/Backend.h"

#include <future>
#include <memory>
#include <mutex>

namespace Database {

namespace {

using SessionPointer = std::unique_ptr<Detail::Session>;

struct WarmUp {
    std::mutex mutex;
    QString path;
    // The attachment the warm-up thread made, or none when it failed.
    std::future<SessionPointer> result;

    void finish() {
        std::lock_guard lock(mutex);
        if (result.valid())
            result.get().reset();
    }
    // Reached only when the program ends without finishing the warm-up. By then the engine
    // has been shut down at exit and the client library has begun its own clean-up, so the
    // attachment is dropped, not detached; the thread is still waited for.
    ~WarmUp() {
        if (result.valid())
            static_cast<void>(result.get().release());
    }
};

WarmUp& warmUp() {
    static WarmUp instance;
    return instance;
}

} // namespace

void EngineWarmUp::start(const QString& path) {
    if (path.trimmed().isEmpty() || Detail::hasServerPart(path))
        return;
    WarmUp& state = warmUp();
    std::lock_guard lock(state.mutex);
    if (state.result.valid())
        return;
    state.path = path;
    state.result = std::async(std::launch::async, [path]() -> SessionPointer {
        try {
            return Detail::openEmbeddedFirebird(path);
        } catch (...) {
            // The real connection meets the same problem and reports it.
            return nullptr;
        }
    });
}

void EngineWarmUp::waitForAttach() {
    WarmUp& state = warmUp();
    std::lock_guard lock(state.mutex);
    if (state.result.valid())
        state.result.wait();
}

namespace Detail {

std::unique_ptr<Session> takeWarmUpSession(const QString& path) {
    WarmUp& state = warmUp();
    std::lock_guard lock(state.mutex);
    if (!state.result.valid() || state.path != path)
        return nullptr;
    return state.result.get();
}

} // namespace Detail

void EngineWarmUp::finish() {
    warmUp().finish();
}

bool EngineWarmUp::running() {
    WarmUp& state = warmUp();
    std::lock_guard lock(state.mutex);
    return state.result.valid();
}

} // namespace Database
