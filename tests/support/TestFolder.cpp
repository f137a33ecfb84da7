#include "support/TestFolder.h"

#include "platform/ExecutablePath.h"

#include <QFile>

namespace Testing {

TestFolder::TestFolder() : m_previousDataHome(qgetenv("XDG_DATA_HOME"))
{
    Platform::setExecutableDirectoryForTests(m_dir.path());
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("dados"))));
}

TestFolder::~TestFolder()
{
    Platform::setExecutableDirectoryForTests(QString());
    qputenv("XDG_DATA_HOME", m_previousDataHome);
}

void TestFolder::writeConfig(const QByteArray& text) const
{
    QFile file(configPath());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text);
}

QByteArray TestFolder::readConfig() const
{
    QFile file(configPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace Testing
