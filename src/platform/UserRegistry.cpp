/*
 * Keeps named 32-bit values under named keys in a JSON file, as an object of objects. Each read or
 * change loads the file afresh, so nothing is cached between calls and changes by other programs
 * are seen. Both writers pass a small change function to modify, which holds the lock from the
 * load to the save. Readers take no lock and rely on the file being replaced whole.
 */
#include "platform/UserRegistry.h"

#include "platform/Failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>

namespace Platform {
namespace {

QString configFolder() {
    QByteArray base = qgetenv("XDG_CONFIG_HOME");
    // An empty variable counts as unset.
    if (base.isEmpty())
        base = qgetenv("HOME") + "/.config";
    return QFile::decodeName(base) + QStringLiteral("/IntegradorCorvana");
}

// The stored spelling of a name that matches without regard to case, or the name itself.
QString storedName(const QJsonObject& object, const QString& name) {
    // With "Cores" stored, asking for "CORES" gives "Cores", so a write replaces that entry
    // instead of adding a second one that differs only in case.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.key();
    }
    return name;
}

QJsonObject load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A store not yet created reads as empty; a file that exists but cannot be opened is a
        // failure.
        if (!file.exists())
            return {};
        throw Failure(QStringLiteral("Não foi possível ler o registro do usuário (") % path %
                      QStringLiteral("): ") % file.errorString());
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // Throwing here also protects the file: modify stops before save, so a damaged store is not
    // overwritten by a nearly empty one.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw Failure(QStringLiteral("O registro do usuário está danificado: ") % path);
    return document.object();
}

void save(const QString& path, const QJsonObject& root) {
    // QSaveFile writes to a temporary file and commit renames it over the old one, so a failed
    // write leaves the old store intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(root).toJson()) < 0 ||
        !file.commit())
        throw Failure(QStringLiteral("Não foi possível gravar o registro do usuário (") % path %
                      QStringLiteral("): ") % file.errorString());
}

// Runs one read-change-write of the store while holding its lock, so two programs that write
// at the same moment do not lose each other's values.
template <typename Change> void modify(const QString& path, Change change) {
    // The folder must exist before the lock file can be created in it.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw Failure(QStringLiteral("Não foi possível criar a pasta do registro do usuário: ") %
                      QFileInfo(path).absolutePath());
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(5000))
        throw Failure(QStringLiteral("O registro do usuário está em uso por outro programa: ") %
                      path);
    // The load has to happen under the lock, or a value written in between would be lost. A change
    // that returns false leaves the file untouched.
    QJsonObject root = load(path);
    if (change(root))
        save(path, root);
}

} // namespace

UserRegistry::UserRegistry(QString filePath) : m_filePath(std::move(filePath)) {}

UserRegistry UserRegistry::currentUser() {
    return UserRegistry(configFolder() + QStringLiteral("/registro.json"));
}

std::optional<quint32> UserRegistry::readDword(const QString& key, const QString& name) const {
    const QJsonObject root = load(m_filePath);
    // An unknown key gives an empty object here, so the lookup below finds no number and the
    // result is nullopt.
    const QJsonObject values = root.value(storedName(root, key)).toObject();
    const QJsonValue value = values.value(storedName(values, name));
    if (!value.isDouble())
        return std::nullopt;
    return static_cast<quint32>(value.toInteger());
}

QStringList UserRegistry::valueNames(const QString& key) const {
    const QJsonObject root = load(m_filePath);
    return root.value(storedName(root, key)).toObject().keys();
}

void UserRegistry::writeDword(const QString& key, const QString& name, quint32 data) const {
    modify(m_filePath, [&](QJsonObject& root) {
        const QString keyName = storedName(root, key);
        QJsonObject values = root.value(keyName).toObject();
        // The signed 64-bit type holds the whole unsigned range, so 4294967295 is stored as itself
        // and not as -1.
        values.insert(storedName(values, name), static_cast<qint64>(data));
        // The inner object is a copy, so it must be put back for the change to reach the root.
        root.insert(keyName, values);
        return true;
    });
}

void UserRegistry::deleteValue(const QString& key, const QString& name) const {
    modify(m_filePath, [&](QJsonObject& root) {
        const QString keyName = storedName(root, key);
        QJsonObject values = root.value(keyName).toObject();
        const QString valueName = storedName(values, name);
        if (!values.contains(valueName))
            return false;
        values.remove(valueName);
        root.insert(keyName, values);
        return true;
    });
}

} // namespace Platform
