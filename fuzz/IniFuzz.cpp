// The INI reader and writer: the input's first line is a value, the rest is config.ini. The
// value is written to VIAGEM/USUARIO; then it reads back, every other key reads as before, and
// every line the write did not touch is still in the file, byte for byte and in order. A
// refused write leaves the file as it was.
#include "Check.h"

#include "platform/Failure.h"
#include "platform/IniProfile.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <cstdint>

namespace {

struct Stop {};

QByteArray load(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool validUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(bytes);
    Q_UNUSED(decoded);
    return !decoder.hasError();
}

bool same(const QString& a, const char* b) {
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // In memory where there is such a folder: every write of the profile syncs the disk.
    static QTemporaryDir folder(QDir(QStringLiteral("/dev/shm")).exists()
                                    ? QStringLiteral("/dev/shm/corvana-fuzz-XXXXXX")
                                    : QDir::tempPath() + QStringLiteral("/corvana-fuzz-XXXXXX"));
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = input.indexOf('\n');
    const QString value = QString::fromUtf8(split < 0 ? input : input.left(split));
    const QByteArray before = split < 0 ? QByteArray() : input.mid(split + 1);
    const QString path = folder.filePath(QStringLiteral("config.ini"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(before);
    }
    const Platform::IniProfile ini(path);

    // The entries of the file, as the writer sees them, and what each reads as now.
    struct Entry {
        QString section, key, value;
    };
    QList<Entry> entries;
    try {
        ini.write(
            QStringLiteral("VIAGEM"), QStringLiteral("USUARIO"), QStringLiteral("x"),
            [&](const QString& s, const QString& k, const QString&) -> std::optional<QString> {
                entries.append({s, k, QString()});
                return std::nullopt;
            });
    } catch (const Platform::Failure&) {
    }
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(before);
    }
    for (Entry& entry : entries)
        entry.value = ini.read(entry.section, entry.key);

    try {
        ini.write(QStringLiteral("VIAGEM"), QStringLiteral("USUARIO"), value);
    } catch (const Platform::Failure&) {
        FUZZ_CHECK(load(path) == before);
        return 0;
    }
    const QByteArray after = load(path);
    FUZZ_CHECK(ini.read(QStringLiteral("VIAGEM"), QStringLiteral("USUARIO")) ==
               value.left(Platform::IniProfile::MaxValueLength));

    // Which encoding a file is read in is told by its bytes: when the write took away the only
    // bytes that made it Windows-1252, the other lines may read otherwise, as they must.
    if (validUtf8(before) == validUtf8(after) || before.startsWith("\xEF\xBB\xBF")) {
        for (const Entry& entry : entries)
            if (!(same(entry.section, "VIAGEM") && same(entry.key, "USUARIO")))
                FUZZ_CHECK(ini.read(entry.section, entry.key) == entry.value);
    }

    // Untouched lines: the old lines, less at most one (the one the write replaced), are a
    // subsequence of the new ones; a last line without a line break may have gained one.
    QList<QByteArray> oldLines = before.split('\n');
    if (!oldLines.isEmpty() && oldLines.last().isEmpty())
        oldLines.removeLast();
    const QList<QByteArray> newLines = after.split('\n');
    const auto keptAllBut = [&](qsizetype skip) {
        qsizetype k = 0;
        for (qsizetype i = 0; i < oldLines.size(); ++i) {
            if (i == skip)
                continue;
            const bool last = i == oldLines.size() - 1;
            while (k < newLines.size() && newLines[k] != oldLines[i] &&
                   !(last && newLines[k] == QByteArray(oldLines[i] + '\r')))
                ++k;
            if (k == newLines.size())
                return false;
            ++k;
        }
        return true;
    };
    bool kept = keptAllBut(-1);
    for (qsizetype skip = 0; !kept && skip < oldLines.size(); ++skip)
        kept = keptAllBut(skip);
    FUZZ_CHECK(kept);
    return 0;
}
