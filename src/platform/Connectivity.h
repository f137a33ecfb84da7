#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <functional>

namespace Platform {

// Whether the machine is connected, as the operating system sees it: a route that leads off the
// machine through an interface that is up. Nothing is sent over the network, so the answer says
// that a network is there, not that a given site can be reached.
class Connectivity {
public:
    using Probe = std::function<bool()>;

    // Throws Platform::Failure when the system's routing state cannot be read.
    static bool isOnline();

    // Tests force an answer (or a failure) here; an empty function goes back to the system.
    static void install(Probe probe);

    // The decision itself, on the text of /proc/net/route and /proc/net/ipv6_route and the names
    // of the interfaces that are up and running.
    static bool hasUsableRoute(const QByteArray& ipv4Routes, const QByteArray& ipv6Routes,
                               const QSet<QString>& runningInterfaces);
};

} // namespace Platform
