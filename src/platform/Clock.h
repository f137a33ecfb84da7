#pragma once

#include <QDateTime>
#include <functional>

namespace Platform {

// The machine's local clock, replaceable in tests.
class Clock {
public:
    static QDateTime now();
    static QDate today() { return now().date(); }
    // Installs a clock for tests; an empty function goes back to the machine's clock.
    static void install(std::function<QDateTime()> clock);
};

} // namespace Platform
