#include "support/TestFolder.h"

#include "platform/ExecutablePath.h"

#include <QFile>

namespace Testing {

TestFolder::TestFolder() { Platform::setExecutableDirectoryForTests(m_dir.path()); }

TestFolder::~TestFolder() { Platform::setExecutableDirectoryForTests(QString()); }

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
