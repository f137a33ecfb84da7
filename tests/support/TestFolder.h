#pragma once

#include <QString>
#include <QTemporaryDir>

namespace Testing {

// A fresh folder that stands in for the executable's folder (config.ini lives there) for the
// lifetime of the object. It is also the user's data folder (XDG_DATA_HOME, where the send
// journal lives) meanwhile, inherited by the programs a test starts.
class TestFolder {
public:
    TestFolder();
    ~TestFolder();

    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }
    QString configPath() const { return file(QStringLiteral("config.ini")); }

    void writeConfig(const QByteArray& text) const;
    QByteArray readConfig() const;

private:
    QTemporaryDir m_dir;
};

} // namespace Testing
