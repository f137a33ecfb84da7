/*
 * Keeps one process-wide hook for the points of a send, together with a table that turns each
 * point into its text name and back.
 */
#include "trips/SendFault.h"

#include <array>
#include <utility>

namespace SendFault {

namespace {

// Both lookups walk this table: a point without a row gets a null string from name() and cannot be
// found by fromName().
constexpr std::array<std::pair<Point, const char*>, 4> names{{
    {Point::AfterPost, "apos-envio"},
    {Point::AfterAnswer, "apos-resposta"},
    {Point::InsideRecording, "durante-gravacao"},
    {Point::AfterCommit, "apos-gravacao"},
}};

// The function-local static is built on first use, so the hook is ready even for code that runs
// during static initialization.
std::function<void(Point)>& hook() {
    static std::function<void(Point)> installed;
    return installed;
}

} // namespace

QString name(Point point) {
    for (const auto& [known, text] : names) {
        if (known == point)
            return QLatin1String(text);
    }
    return QString();
}

std::optional<Point> fromName(QStringView name) {
    for (const auto& [point, text] : names) {
        if (name == QLatin1String(text))
            return point;
    }
    return std::nullopt;
}

void install(std::function<void(Point)> function) {
    hook() = std::move(function);
}

void at(Point point) {
    if (hook())
        hook()(point);
}

} // namespace SendFault
