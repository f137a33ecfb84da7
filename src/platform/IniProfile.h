#pragma once

#include <QString>

#include <functional>
#include <optional>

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
// Encodings: a file that is valid UTF-8 is read as UTF-8 (a byte-order mark is skipped and
// kept); any other file is one written on Windows in its ANSI code page and is read as
// Windows-1252. A write keeps every line it does not change byte for byte and writes the lines
// it changes or adds in the file's own encoding; a value that encoding cannot hold is refused
// and nothing is written. A new file is UTF-8.
//
// Errors (unreadable file, folder without write permission) throw Platform::Failure with the
// system's text. Writes never leave a half-written file: a temporary file beside the old one
// is renamed over it, keeping the old file's permissions. A path that is a symbolic link is
// written through the link: the file it points at changes, the link stays.
class IniProfile {
public:
    static constexpr int MaxValueLength = 2047;

    // Called for every other entry of the file during a write; a value given back replaces
    // that entry's value in the same save.
    using Revise = std::function<std::optional<QString>(const QString& section,
                                                        const QString& key, const QString& value)>;

    explicit IniProfile(QString path);

    QString read(const QString& section, const QString& key) const;
    void write(const QString& section, const QString& key, const QString& value,
               const Revise& revise = {}) const;

    const QString& path() const { return m_path; }

private:
    QString m_path;
};

} // namespace Platform
