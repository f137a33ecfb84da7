#include "config/Settings.h"

#include "platform/DataProtection.h"
#include "platform/ExecutablePath.h"
#include "platform/IniProfile.h"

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
} // namespace

QString filePath() { return Platform::executableDirectory() + QStringLiteral("config.ini"); }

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
    Platform::IniProfile(filePath())
        .write(section, key, protect ? Platform::DataProtection::protect(value) : value,
               protectHandTyped);
}

} // namespace Settings
