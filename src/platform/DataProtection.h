#pragma once

#include <QString>

namespace Platform {

// Per-user protection of stored secrets: AES-256-GCM under a random key kept in the user's
// configuration folder (mode 0600), created on first use. Only the same user on the same
// machine can read a protected value back, as with the Windows per-user data protection.
//
// Text form: "PROTEGIDO:" followed by base64 of nonce (12 bytes), ciphertext and tag (16 bytes).
class DataProtection {
public:
    static const QString Prefix;

    static bool isProtected(const QString& text);
    static QString protect(const QString& plain);
    // Returns plain text unchanged; a protected value that does not decrypt (another user's
    // key, a damaged line) throws Platform::Failure.
    static QString unprotect(const QString& text);

    // Where the key lives: $XDG_CONFIG_HOME (or ~/.config) /IntegradorCorvana/protecao.key
    static QString keyFilePath();
};

} // namespace Platform
