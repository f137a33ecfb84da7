#include "cli/Command.h"

#include "config/Settings.h"

#include <cerrno>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace Cli {
namespace {

// The value of "config set SECTION KEY -": read from standard input, so a secret never sits on
// a command line where every user of the machine sees it. On a terminal the typing is not
// echoed; from a pipe the whole input counts, less one final line break.
QString valueFromInput()
{
    const bool terminal = ::isatty(STDIN_FILENO) == 1;
    termios saved {};
    bool hidden = false;
    if (terminal) {
        std::fputs("Valor: ", stderr);
        std::fflush(stderr);
        if (::tcgetattr(STDIN_FILENO, &saved) == 0) {
            termios quiet = saved;
            quiet.c_lflag &= tcflag_t(~ECHO);
            hidden = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        }
    }
    QByteArray input;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        input.append(buffer, n);
        if (terminal && input.endsWith('\n'))
            break; // one line from the keyboard
    }
    if (hidden)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    if (terminal)
        std::fputs("\n", stderr);
    if (input.endsWith('\n'))
        input.chop(1);
    if (input.endsWith('\r'))
        input.chop(1);
    return QString::fromUtf8(input);
}

} // namespace

// config get SECTION KEY | config set SECTION KEY VALUE | config set SECTION KEY - |
// config path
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
        const QString value =
            arguments[3] == QLatin1String("-") ? valueFromInput() : arguments[3];
        Settings::write(arguments[1], arguments[2], value);
        return Ok;
    }
    std::fprintf(stderr, "uso: integrador-cli config get SECAO CHAVE | config set SECAO CHAVE "
                         "VALOR (\"-\": o valor vem da entrada padrão, sem eco) | config path\n");
    return Usage;
}

} // namespace Cli
