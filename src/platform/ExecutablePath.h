#pragma once

#include <QString>

namespace Platform {

// The folder of the running executable, with a trailing '/'. config.ini lives there, so the
// working directory plays no part. Tests point it at a folder of their own.
QString executableDirectory();
// Name of the running executable (file name with extension, no folder).
QString executableFileName();

void setExecutableDirectoryForTests(const QString& directory);

} // namespace Platform
