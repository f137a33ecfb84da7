/*
 * Tries the database connection once and turns the outcome into one printed line and an exit
 * status. checkCommand lends its own module to the global DmConexao while fConectaBD runs, with a
 * CollectedMessages in place to gather the texts. On failure connectionFailure joins those texts
 * with the connection's last error, and oneLine flattens whatever is printed.
 */
#include "cli/Command.h"

#include "config/uConfigIni.h"
#include "database/uDmConexao.h"
#include "cli/CollectedMessages.h"
#include "platform/MessageService.h"

#include <cstdio>

namespace Cli {

namespace {

// simplified() also trims the ends and collapses runs of spaces, so "a\r\n b" becomes "a b".
QString oneLine(QString text) {
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.simplified();
}

// What the connection points at, never its password.
QString target(const Database::Connection& connection) {
    // Any driver other than Firebird is reported as WEB, with host and database.
    if (connection.driver() == Database::Driver::Firebird)
        return QStringLiteral("LOCAL ") + connection.param(QStringLiteral("DATABASE"));
    return QStringLiteral("WEB ") + connection.param(QStringLiteral("HOSTNAME")) +
           QStringLiteral(" ") + connection.param(QStringLiteral("DATABASE"));
}

} // namespace

QString connectionFailure(const QString& messages, const Database::Connection& connection) {
    QString text = messages;
    const QString reason = connection.lastError();
    if (!reason.isEmpty())
        text += QStringLiteral(" (") + reason + QStringLiteral(")");
    // The closing "-" makes config set read the password from standard input instead of the
    // command line.
    if (connection.loginRefused())
        text += QStringLiteral(" Grave a senha do SYSDBA do servidor com: integrador-cli config "
                               "set CONEXAO SENHA_SYSDBA -");
    return text;
}

// check: the connection step of the start-up check, without a window (the setup dialog counts
// as closed without connecting). One line on stdout; status 0 when connected.
int checkCommand(const QStringList& arguments) {
    if (!arguments.isEmpty()) {
        std::fprintf(stderr, "uso: integrador-cli check\n");
        return Usage;
    }
    CollectedMessages messages;
    TDmConexao module;
    TDmConexao* const previous = DmConexao;
    DmConexao = &module;
    const bool connected = fConectaBD();
    // module is local to this function, so the global must not keep pointing at it after the
    // return.
    DmConexao = previous;

    QString line;
    if (connected) {
        line = QStringLiteral("Conectado: ") + target(module.FBConnection);
    } else {
        line = QStringLiteral("Não conectado: ") +
               connectionFailure(messages.text(), module.FBConnection);
    }
    std::printf("%s\n", oneLine(line).toLocal8Bit().constData());
    return connected ? Ok : Failed;
}

} // namespace Cli
