/*
 * Passes reads on to the global function, but calls Settings::write itself to choose the kind of
 * message shown.
 */
#include "config/uController.ArquivoIni.h"

#include "config/Settings.h"
#include "config/uConfigIni.h"
#include "platform/Failure.h"
#include "platform/MessageService.h"

QString TArquivoIni::fConfigINI(const QString& section, const QString& key) const
{
    // Without the leading :: this would call the method itself, without end.
    return ::fConfigINI(section, key);
}

void TArquivoIni::fGravaINI(const QString& section, const QString& key, const QString& value) const
{
    try {
        Settings::write(section, key, value);
    } catch (const std::exception& error) {
        Platform::messages().plain(QStringLiteral("Erro na função [GravaINI]:  ") +
                                   Platform::textOf(error));
    }
}
