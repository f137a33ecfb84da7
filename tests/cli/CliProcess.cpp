#include "cli/CliProcess.h"

#include <QFile>
#include <QProcess>

namespace Testing {

CliProcess::CliProcess(const QString& folder)
    : m_program(folder + QStringLiteral("/integrador-cli"))
{
    const QString built = qEnvironmentVariable("CORVANA_BIN_DIR") + QStringLiteral("/integrador-cli");
    QFile::remove(m_program);
    QFile::copy(built, m_program);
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
