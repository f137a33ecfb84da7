/*
 * Points two process-wide settings, the executable's folder and XDG_DATA_HOME, at a temporary
 * folder until the object is destroyed. Nested objects must go in reverse order of creation,
 * because the earlier data folders are kept as a stack.
 */
#include "support/TestFolder.h"

#include "platform/ExecutablePath.h"

#include <QFile>
#include <QList>

namespace Testing {

namespace {

// The data folders in force before each living TestFolder, innermost last.
QList<QByteArray>& previousDataHomes()
{
    static QList<QByteArray> homes;
    return homes;
}

} // namespace

TestFolder::TestFolder()
{
    Platform::setExecutableDirectoryForTests(m_dir.path());
    // Saved before the next line overwrites it; takeLast() in the destructor gives it back.
    previousDataHomes().append(qgetenv("XDG_DATA_HOME"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("dados"))));
}

TestFolder::~TestFolder()
{
    Platform::setExecutableDirectoryForTests(QString());
    qputenv("XDG_DATA_HOME", previousDataHomes().takeLast());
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
