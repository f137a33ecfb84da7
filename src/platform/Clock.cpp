/*
 * Gives the current time from a replaceable function held in one process-wide static, or from the
 * system while that function is empty.
 */
#include "platform/Clock.h"

namespace Platform {
namespace {
std::function<QDateTime()>& installed()
{
    static std::function<QDateTime()> clock;
    return clock;
}
} // namespace

QDateTime Clock::now()
{
    if (const auto& clock = installed())
        return clock();
    return QDateTime::currentDateTime();
}

void Clock::install(std::function<QDateTime()> clock) { installed() = std::move(clock); }

} // namespace Platform
