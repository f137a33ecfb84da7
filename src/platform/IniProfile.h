#pragma once

#include <QString>

namespace Platform {

// A reader and writer of INI files that behaves as the Windows profile functions do:
// section and key names compared without regard to case, a missing file, section or key
// read as the empty string, values cut to 2047 characters, a write that replaces the one line
// of an existing key in place and keeps every other line as it was.
//
// Values with surrounding blanks (or that are themselves quoted) are written between double
// quotes, and the reader drops one pair of enclosing quotes, so such values round-trip exactly
// while a hand-typed "KEY = value" still reads as "value".
//
// Errors (unreadable file, folder without write permission) throw Platform::Failure with the
// system's text. Writes never leave a half-written file: a temporary file beside the old one
// is renamed over it, keeping the old file's permissions.
class IniProfile {
public:
    static constexpr int MaxValueLength = 2047;

    explicit IniProfile(QString path);

    QString read(const QString& section, const QString& key) const;
    void write(const QString& section, const QString& key, const QString& value) const;

    const QString& path() const { return m_path; }

private:
    QString m_path;
};

} // namespace Platform
