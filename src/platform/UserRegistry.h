#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace Platform {

// The current user's registry as this program needs it: keys named by their backslash path,
// each holding named 32-bit values. Key and value names are compared without regard to case,
// as the Windows registry does; writing a value creates its key (and so every missing parent).
//
// The store is one small JSON file per user, in the user's configuration folder, that every
// program of the user shares; a change reads the file, changes one value and replaces the file
// whole under a lock, so values written by other programs stay as they were.
// Every failure (unreadable or damaged store, folder without write permission) throws
// Platform::Failure.
class UserRegistry {
public:
    explicit UserRegistry(QString filePath);

    // The store of the current user: $XDG_CONFIG_HOME (or
    // ~/.config)/IntegradorCorvana/registro.json
    static UserRegistry currentUser();

    std::optional<quint32> readDword(const QString& key, const QString& name) const;
    QStringList valueNames(const QString& key) const;
    void writeDword(const QString& key, const QString& name, quint32 data) const;
    // Removing a value that is not there is not an error.
    void deleteValue(const QString& key, const QString& name) const;

    const QString& filePath() const { return m_filePath; }

private:
    QString m_filePath;
};

} // namespace Platform
