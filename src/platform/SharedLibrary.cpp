/*
 * Opens a system library with dlopen on first need and finds its functions by name, turning loader
 * errors into exceptions.
 */
#include "platform/SharedLibrary.h"

#include "platform/Failure.h"

#include <dlfcn.h>

#include <mutex>

namespace Platform {

namespace {

std::mutex& loadMutex() {
    static std::mutex mutex;
    return mutex;
}

QString loaderError() {
    // dlerror clears its message once read, so it is called once, straight after the failing call.
    const char* error = dlerror();
    return error != nullptr ? QString::fromLocal8Bit(error) : QString();
}

} // namespace

// Only the soname pointer is kept, so the string must outlive this object.
SharedLibrary::SharedLibrary(const char* soname, const QString& purpose)
    : m_soname(soname), m_purpose(purpose) {}

// The library stays in the process until it ends: the objects it made may be in use anywhere.
SharedLibrary::~SharedLibrary() = default;

void SharedLibrary::load() {
    // One mutex serves all instances; without it two threads could both see a null handle.
    std::lock_guard lock(loadMutex());
    if (m_handle != nullptr)
        return;
    // RTLD_NOW resolves the library's functions here, so an unresolved one fails in this call, not
    // later.
    m_handle = dlopen(m_soname, RTLD_NOW | RTLD_LOCAL);
    if (m_handle == nullptr)
        throw Failure(QStringLiteral("Não foi possível carregar %1 (%2): %3")
                          .arg(m_purpose, QLatin1String(m_soname), loaderError()));
}

void* SharedLibrary::address(const char* symbol) {
    load();
    void* found = dlsym(m_handle, symbol);
    if (found == nullptr)
        throw Failure(QStringLiteral("Não foi possível carregar %1 (%2): %3")
                          .arg(m_purpose, QLatin1String(m_soname), loaderError()));
    return found;
}

} // namespace Platform
