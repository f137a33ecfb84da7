/*
 * Resolves the running binary through /proc/self/exe and derives its folder and file name from it.
 * A folder set for tests replaces only the folder; the file name still comes from the real binary.
 */
#include "platform/ExecutablePath.h"

#include <QFileInfo>

namespace Platform {
namespace {
QString& overrideDirectory()
{
    static QString directory;
    return directory;
}

QString executablePath()
{
    // /proc/self/exe names the binary whatever the working directory or argv[0].
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}
} // namespace

QString executableDirectory()
{
    QString directory = overrideDirectory();
    if (directory.isEmpty())
        directory = QFileInfo(executablePath()).absolutePath();
    // "/opt/app" becomes "/opt/app/"; a folder that already ends in '/' stays as it is.
    if (!directory.endsWith(QLatin1Char('/')))
        directory += QLatin1Char('/');
    return directory;
}

QString executableFileName() { return QFileInfo(executablePath()).fileName(); }

void setExecutableDirectoryForTests(const QString& directory) { overrideDirectory() = directory; }

} // namespace Platform
