#include "cli/CliProcess.h"

#include <QFile>
#include <QProcess>

namespace Testing {

CliProcess::CliProcess(const QString& folder)
    : m_program(folder + QStringLiteral("/integrador-cli"))
{
    const QString bin = qEnvironmentVariable("CORVANA_BIN_DIR");
    QFile::remove(m_program);
    QFile::copy(bin + QStringLiteral("/integrador-cli"), m_program);
    // The copy finds the programs' Firebird folder beside it, as the built one does.
    QFile::link(bin + QStringLiteral("/firebird"), folder + QStringLiteral("/firebird"));
}

CliResult CliProcess::run(const QStringList& arguments, const QByteArray& input) const
{
    QProcess process;
    process.setWorkingDirectory(QStringLiteral("/")); // the folder of the executable counts
    process.start(m_program, arguments);
    process.waitForStarted(60000);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

} // namespace Testing
