#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace Testing {

struct CliResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a copy of integrador-cli placed in `folder` (so it reads that folder's config.ini),
// as an administrator would from a shell.
class CliProcess {
public:
    explicit CliProcess(const QString& folder);
    // input is written to the program's standard input, which is then closed.
    CliResult run(const QStringList& arguments, const QByteArray& input = QByteArray()) const;
    const QString& program() const { return m_program; }

private:
    QString m_program;
};

} // namespace Testing
