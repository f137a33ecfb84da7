/*
 * Points the Firebird client at a configuration folder through this process's environment. apply()
 * asks ownFolder() for the folder and exports it for the client library to read later.
 */
#include "database/EngineConfiguration.h"

#include "platform/ExecutablePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringBuilder>

#include <cstdlib>

namespace Database::EngineConfiguration {

QString ownFolder() {
    const QString executableFolder = Platform::executableDirectory();
    const QString candidates[] = {
        executableFolder % QStringLiteral("firebird"),
        executableFolder % QStringLiteral(CORVANA_PASTA_MODULOS "/firebird"),
    };
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate % QStringLiteral("/firebird.conf")).isFile())
            return QFileInfo(candidate).canonicalFilePath();
    }
    return {};
}

void apply() {
    // A variable that is set but empty counts as unset, so the folder found below replaces it.
    if (!qEnvironmentVariableIsEmpty("FIREBIRD"))
        return;
    const QString folder = ownFolder();
    if (!folder.isEmpty())
        ::setenv("FIREBIRD", QFile::encodeName(folder).constData(), 1);
}

} // namespace Database::EngineConfiguration
