#include "config/Settings.h"

#include "platform/DataProtection.h"
#include "platform/ExecutablePath.h"
#include "platform/Failure.h"
#include "platform/IniProfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace Settings {
namespace {
struct SecretKey {
    const char* section;
    const char* key;
};

// API/SENHA and GEOLOCALIZACAO/CHAVE are only read by the program; they may be stored in either
// form, and the command-line tool stores them protected.
constexpr SecretKey SecretKeys[] = {
    {"CONEXAO", "SENHA"},        {"CONEXAO", "SENHA_SYSDBA"}, {"VIAGEM", "SENHA"},
    {"VIAGEM", "APP"},           {"EMPRESA", "SENHA_CONEXAO"}, {"API", "SENHA"},
    {"GEOLOCALIZACAO", "CHAVE"},
};
std::function<bool(const QString&)>& writableCheck()
{
    static std::function<bool(const QString&)> check;
    return check;
}

bool folderWritable(const QString& folder)
{
    if (writableCheck())
        return writableCheck()(folder);
    return ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
}

bool exists(const QString& path) { return ::access(QFile::encodeName(path).constData(), F_OK) == 0; }

// The user's folder, made on the first save: the settings of one user are no one else's business.
void makeUserFolder(const QString& folder)
{
    if (exists(folder))
        return;
    QDir().mkpath(QFileInfo(folder).absolutePath());
    const QByteArray name = QFile::encodeName(folder);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        throw Platform::Failure(folder + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
    ::chmod(name.constData(), 0700);
}
} // namespace

QString userFolder()
{
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the base directory rules say.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = qEnvironmentVariable("HOME") + QStringLiteral("/.config");
    return base + QStringLiteral("/IntegradorCorvana");
}

namespace {
struct Location {
    QString path;
    bool inUserFolder = false;
};

// Two system calls: cheap enough for every access, and a file copied beside the executable
// takes effect at the next read, as any edit of the file does.
Location locate()
{
    const QString folder = Platform::executableDirectory();
    const QString beside = folder + QStringLiteral("config.ini");
    if (exists(beside) || folderWritable(folder))
        return {beside, false};
    return {userFolder() + QStringLiteral("/config.ini"), true};
}
} // namespace

QString filePath() { return locate().path; }

void setFolderWritableForTests(std::function<bool(const QString&)> check)
{
    writableCheck() = std::move(check);
}

bool isSecret(const QString& section, const QString& key)
{
    for (const SecretKey& secret : SecretKeys)
        if (section.compare(QLatin1String(secret.section), Qt::CaseInsensitive) == 0 &&
            key.compare(QLatin1String(secret.key), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString read(const QString& section, const QString& key)
{
    const QString value = Platform::IniProfile(filePath()).read(section, key);
    if (isSecret(section, key))
        return Platform::DataProtection::unprotect(value);
    return value;
}

void write(const QString& section, const QString& key, const QString& value)
{
    // An empty secret stays empty: there is nothing to protect, and "no value" must read as such.
    const bool protect = isSecret(section, key) && !value.isEmpty();
    // A secret typed into the file by hand is stored protected by the same save. Should the
    // protection be out of reach (a damaged key file), the value asked for is still written and
    // the hand-typed one stays as it was; storing a secret itself then fails with the reason.
    const auto protectHandTyped = [](const QString& s, const QString& k,
                                     const QString& v) -> std::optional<QString> {
        if (v.isEmpty() || !isSecret(s, k) || Platform::DataProtection::isProtected(v))
            return std::nullopt;
        try {
            return Platform::DataProtection::protect(v);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    const Location location = locate();
    if (location.inUserFolder)
        makeUserFolder(userFolder());
    Platform::IniProfile(location.path)
        .write(section, key, protect ? Platform::DataProtection::protect(value) : value,
               protectHandTyped);
}

} // namespace Settings
