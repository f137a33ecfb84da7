#pragma once

#include <QString>

namespace Platform {

// A system library opened at its first use instead of at program start. Each library linked to
// the program costs its start-up a share of the time the window takes to appear; those only
// some paths need (the HTTP client, the database clients) are opened by the code that uses them.
class SharedLibrary {
public:
    // soname: the library's run-time name ("libcurl.so.4"); purpose: what it is for, in
    // Portuguese, for the message when it cannot be opened.
    SharedLibrary(const char* soname, const QString& purpose);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Opens the library on the first call; throws Platform::Failure when it cannot be opened.
    // Thread-safe.
    void load();
    // The function named symbol, as a pointer of type F; opens the library when needed and
    // throws Platform::Failure when it or the function is missing.
    template <class F> F function(const char* symbol) {
        return reinterpret_cast<F>(address(symbol));
    }

private:
    void* address(const char* symbol);

    const char* m_soname;
    QString m_purpose;
    void* m_handle = nullptr;
};

} // namespace Platform
