#pragma once

#include <QStringList>

namespace Database {
class Connection;
}

// One sub-command of integrador-cli. Arguments exclude the program and command names.
// Return: the exit status. Failures are thrown (Platform::Failure or any std::exception); main
// prints them on one line to stderr and exits 1.
namespace Cli {

constexpr int Ok = 0;
constexpr int Failed = 1;
constexpr int Usage = 2;

int configCommand(const QStringList& arguments);
int checkCommand(const QStringList& arguments);
int sendCommand(const QStringList& arguments);
int documentCommand(const QStringList& arguments);
int geocodeCommand(const QStringList& arguments);
int journalCommand(const QStringList& arguments);

// Why the start-up check did not connect, for check, send and document alike: its messages,
// then the database's own reason in parentheses, and which setting to set when the server
// refused the SYSDBA password.
QString connectionFailure(const QString& messages, const Database::Connection& connection);

} // namespace Cli
