#include "platform/Connectivity.h"

#include "platform/Failure.h"

#include <QDir>
#include <QFile>
#include <QList>

namespace Platform {
namespace {

// Route flags of the kernel (linux/route.h, linux/ipv6_route.h).
constexpr uint RouteUp = 0x0001;
constexpr uint RouteReject = 0x0200;
// Interface flag (linux/if.h): administratively up.
constexpr uint InterfaceUp = 0x0001;

const QString Loopback = QStringLiteral("lo");

Connectivity::Probe& installed() {
    static Connectivity::Probe probe;
    return probe;
}

QList<QByteArrayList> rowsOf(const QByteArray& text) {
    QList<QByteArrayList> rows;
    for (const QByteArray& line : text.split('\n')) {
        QByteArrayList fields = line.simplified().split(' ');
        if (!fields.isEmpty() && !fields.first().isEmpty())
            rows.append(fields);
    }
    return rows;
}

bool usable(const QString& interface, uint flags, const QSet<QString>& running) {
    return interface != Loopback && running.contains(interface) && (flags & RouteUp) &&
           !(flags & RouteReject);
}

// /proc/net/route: a header line, then "Iface Destination Gateway Flags ..." in hex.
bool hasIpv4Route(const QByteArray& text, const QSet<QString>& running) {
    const QList<QByteArrayList> rows = rowsOf(text);
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const QByteArrayList& row = rows[i];
        if (row.size() < 4)
            continue;
        if (usable(QString::fromLatin1(row[0]), row[3].toUInt(nullptr, 16), running))
            return true;
    }
    return false;
}

// /proc/net/ipv6_route: "destination prefix source prefix next-hop metric refs use flags iface".
// Every interface with IPv6 gets link-local and multicast routes by itself, so those do not
// show that a network is there.
bool hasIpv6Route(const QByteArray& text, const QSet<QString>& running) {
    for (const QByteArrayList& row : rowsOf(text)) {
        if (row.size() < 10)
            continue;
        const QByteArray& destination = row[0];
        if (destination.startsWith("fe8") || destination.startsWith("ff"))
            continue;
        if (usable(QString::fromLatin1(row[9]), row[8].toUInt(nullptr, 16), running))
            return true;
    }
    return false;
}

QByteArray readProcFile(const QString& path, bool required) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (!required && !file.exists())
            return {};
        throw Failure(QStringLiteral("Não foi possível ler o estado da rede (") % path %
                      QStringLiteral("): ") % file.errorString());
    }
    return file.readAll();
}

QByteArray firstLine(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readLine().trimmed() : QByteArray();
}

QSet<QString> runningInterfaces() {
    QSet<QString> names;
    const QDir folder(QStringLiteral("/sys/class/net"));
    for (const QString& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const uint flags =
            firstLine(folder.filePath(name) + QStringLiteral("/flags")).toUInt(nullptr, 16);
        // "unknown" is what links without carrier detection (tunnels, some virtual cards)
        // report while they work.
        const QByteArray state = firstLine(folder.filePath(name) + QStringLiteral("/operstate"));
        if ((flags & InterfaceUp) && (state == "up" || state == "unknown"))
            names.insert(name);
    }
    return names;
}

bool systemIsOnline() {
    // A machine without IPv6 has no ipv6_route file; that is not a failure.
    const QByteArray ipv4 = readProcFile(QStringLiteral("/proc/net/route"), true);
    const QByteArray ipv6 = readProcFile(QStringLiteral("/proc/net/ipv6_route"), false);
    return Connectivity::hasUsableRoute(ipv4, ipv6, runningInterfaces());
}

} // namespace

bool Connectivity::isOnline() {
    if (const Probe& probe = installed())
        return probe();
    return systemIsOnline();
}

void Connectivity::install(Probe probe) {
    installed() = std::move(probe);
}

bool Connectivity::hasUsableRoute(const QByteArray& ipv4Routes, const QByteArray& ipv6Routes,
                                  const QSet<QString>& runningInterfaces) {
    return hasIpv4Route(ipv4Routes, runningInterfaces) ||
           hasIpv6Route(ipv6Routes, runningInterfaces);
}

} // namespace Platform
