/*
 * Turns the exceptions of Settings into messages, for callers that do not handle exceptions.
 */
#include "config/uConfigIni.h"

#include "config/Settings.h"
#include "platform/Failure.h"
#include "platform/MessageService.h"

QString fConfigINI(const QString& section, const QString& key)
{
    try {
        return Settings::read(section, key);
    } catch (const std::exception& error) {
        Platform::messages().plain(QStringLiteral("Erro na função [ConfigINI]:  ") +
                                   Platform::textOf(error));
        // A failed read returns the same as an empty setting, so the caller cannot tell them
        // apart.
        return QString(QLatin1String(""));
    }
}

void fGravaINI(const QString& section, const QString& key, const QString& value)
{
    try {
        Settings::write(section, key, value);
    } catch (const std::exception& error) {
        // The caller gets no status back.
        Platform::messages().warning(QStringLiteral("Erro na função [GravaINI]:  ") +
                                     Platform::textOf(error));
    }
}
