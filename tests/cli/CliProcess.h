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
    CliResult run(const QStringList& arguments) const;

private:
    QString m_program;
};

} // namespace Testing
