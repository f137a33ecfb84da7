#include "cli/Command.h"

#include "config/Settings.h"

#include <cstdio>

namespace Cli {

// config get SECTION KEY | config set SECTION KEY VALUE | config path
int configCommand(const QStringList& arguments)
{
    const QString verb = arguments.value(0);
    if (verb == QLatin1String("path") && arguments.size() == 1) {
        std::printf("%s\n", Settings::filePath().toLocal8Bit().constData());
        return Ok;
    }
    if (verb == QLatin1String("get") && arguments.size() == 3) {
        const QString value = Settings::read(arguments[1], arguments[2]);
        std::printf("%s\n", value.toLocal8Bit().constData());
        return Ok;
    }
    if (verb == QLatin1String("set") && arguments.size() == 4) {
        Settings::write(arguments[1], arguments[2], arguments[3]);
        return Ok;
    }
    std::fprintf(stderr, "uso: integrador-cli config get SECAO CHAVE | config set SECAO CHAVE VALOR | config path\n");
    return Usage;
}

} // namespace Cli
