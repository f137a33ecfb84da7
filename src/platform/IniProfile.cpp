/*
 * Reads and writes INI entries by loading the whole file afresh on each call, so no state is kept
 * between calls beyond the path. loadFile() splits the bytes into lines and settles the encoding,
 * and parse() classifies one decoded line at a time. A write edits that list of lines in memory,
 * turns it back into bytes and hands them to saveFile(), which swaps the finished file into place.
 * Name checks, encoding and edits all come before saveFile(), so a failure in them leaves the file
 * on disk untouched.
 */
#include "platform/IniProfile.h"

#include "platform/Failure.h"
#include "platform/Win1252.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringDecoder>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {
namespace {

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The file as its lines of bytes, so that a write gives back every line it leaves alone exactly
// as it was, whatever the encoding or line ends.
struct Document {
    bool exists = false;
    QByteArray bom;           // UTF-8 byte-order mark, kept as it was
    bool ansi = false;        // not valid UTF-8: Windows-1252
    QList<QByteArray> lines;  // without '\n'; a line of a CRLF file keeps its '\r'
    bool finalNewline = true; // whether the last line ends with a line break
    QString path;

    // Line i decoded for parsing, without the '\r' of a CRLF ending; the stored bytes are not
    // changed.
    QString text(qsizetype i) const
    {
        QByteArray raw = lines[i];
        if (raw.endsWith('\r'))
            raw.chop(1);
        return ansi ? Win1252::decode(raw) : QString::fromUtf8(raw);
    }

    // The first line decides for the whole file: in a file of mixed line ends, added lines follow
    // the first one.
    bool crlf() const { return !lines.isEmpty() && lines.first().endsWith('\r'); }

    QByteArray encode(const QString& text) const
    {
        if (!ansi)
            return text.toUtf8();
        // Walks by character so that the message can name the one that does not fit. A surrogate
        // pair counts as one: both halves are taken together and the extra step below skips the
        // second.
        for (qsizetype i = 0; i < text.size(); ++i) {
            const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            const QString character = text.mid(i, length);
            if (!Win1252::canEncode(character))
                throw Failure(path +
                              QStringLiteral(": o arquivo está gravado em Windows-1252 (ANSI) e o "
                                             "caractere \"%1\" não existe nessa codificação; nada "
                                             "foi gravado.")
                                  .arg(character));
            i += length - 1;
        }
        return Win1252::encode(text);
    }

    // Keeps the line's own ending, whatever the rest of the file uses. The number of lines does
    // not change, so indexes found earlier stay valid.
    void replace(qsizetype i, const QString& text)
    {
        lines[i] = encode(text) + (lines[i].endsWith('\r') ? QByteArray("\r") : QByteArray());
    }

    // Puts a new line before line i; i equal to the line count appends. Appending "c" to "a\r\nb"
    // gives "a\r\nb\r\nc\r\n".
    void insert(qsizetype i, const QString& text)
    {
        const bool carriage = crlf();
        if (i == lines.size() && !finalNewline) {
            // The old last line now ends with a line break too, of the file's kind.
            finalNewline = true;
            if (carriage && !lines.last().endsWith('\r'))
                lines.last() += '\r';
        }
        lines.insert(i, encode(text) + (carriage ? QByteArray("\r") : QByteArray()));
    }

    // The reverse of loadFile(): with no edits in between it gives back the same bytes.
    QByteArray bytes() const
    {
        QByteArray all = bom + lines.join('\n');
        if (!lines.isEmpty() && finalNewline)
            all += '\n';
        return all;
    }
};

Document loadFile(const QString& path)
{
    Document document;
    document.path = path;
    QFile file(path);
    if (!file.exists())
        return document;
    if (QFileInfo(path).isDir())
        throw Failure(path + QStringLiteral(": ") + systemError(EISDIR));
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(path + QStringLiteral(": ") + file.errorString());
    QByteArray bytes = file.readAll();
    // A read that fails midway still returns the bytes it got; without this check a write would
    // save the shortened content over the full file.
    if (file.error() != QFileDevice::NoError)
        throw Failure(path + QStringLiteral(": ") + file.errorString());
    document.exists = true;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        document.bom = bytes.left(3);
        bytes.remove(0, 3);
    }
    // Stateless makes a sequence cut off at the end of the file count as an error too, instead of
    // being held back for more input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(bytes); // decoding happens on conversion
    Q_UNUSED(decoded);
    // A byte-order mark settles the matter: such a file stays UTF-8 even if some of its bytes are
    // invalid.
    document.ansi = document.bom.isEmpty() && utf8.hasError();
    if (bytes.isEmpty())
        return document;
    // "a\nb\n" splits into "a", "b" and an empty piece, which only marks the final line break and
    // is dropped. "a\nb" leaves "b" last, so finalNewline becomes false.
    document.lines = bytes.split('\n');
    document.finalNewline = document.lines.last().isEmpty();
    if (document.finalNewline)
        document.lines.removeLast();
    return document;
}

struct Line {
    enum Kind { Other, Section, Entry };
    Kind kind = Other;
    QString name; // section or key name, trimmed
    QString value;
};

// Sorts a line into section, entry or other. Blank lines, ';' and '#' comments, a '[' without ']'
// and a line with nothing before '=' are Other, which reading skips and writing leaves alone.
Line parse(const QString& raw)
{
    Line line;
    const QString text = raw.trimmed();
    if (text.isEmpty() || text.startsWith(QLatin1Char(';')) || text.startsWith(QLatin1Char('#')))
        return line;
    if (text.startsWith(QLatin1Char('['))) {
        const int close = text.indexOf(QLatin1Char(']'));
        if (close > 0) {
            line.kind = Line::Section;
            line.name = text.mid(1, close - 1).trimmed();
        }
        return line;
    }
    // The first '=' divides the line, so "a=b=c" is key "a" with value "b=c".
    const int equals = text.indexOf(QLatin1Char('='));
    if (equals <= 0)
        return line;
    line.kind = Line::Entry;
    line.name = text.left(equals).trimmed();
    QString value = text.mid(equals + 1).trimmed();
    // The size check keeps a lone '"' from counting as both opening and closing quote.
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        value = value.mid(1, value.size() - 2);
    line.value = value;
    return line;
}

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Adds the pair of quotes that parse() will take off. Without it " x " would lose its blanks to
// trimming, and "\"x\"" would come back as "x".
QString encodeValue(const QString& value)
{
    const bool padded = !value.isEmpty() && (value.front().isSpace() || value.back().isSpace());
    const bool quoted = value.size() >= 2 && value.startsWith(QLatin1Char('"')) &&
                        value.endsWith(QLatin1Char('"'));
    return (padded || quoted) ? QLatin1Char('"') + value + QLatin1Char('"') : value;
}

// Refuses names that would not parse back: a '=' would end a key early, a ']' a section name, and
// a line break would split the line in two.
void checkName(const QString& name)
{
    if (name.trimmed().isEmpty() || name.contains(QLatin1Char('\n')) ||
        name.contains(QLatin1Char('\r')) || name.contains(QLatin1Char('=')) ||
        name.contains(QLatin1Char('[')) || name.contains(QLatin1Char(']')))
        throw Failure(QStringLiteral("Nome inválido: \"%1\"").arg(name));
}

// The file a path stands for: a symbolic link is followed (a relative target is taken from the
// link's folder) so that a save replaces the file it points at and leaves the link in place.
QByteArray followLinks(const QString& path)
{
    QByteArray current = QFile::encodeName(path);
    // The hop limit ends a cycle of links, which is then reported as ELOOP.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        // A path that does not exist ends the walk as well, so a link to a missing file leads to
        // that file being created.
        if (::lstat(current.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        QByteArray target(4096, '\0');
        const ssize_t length = ::readlink(current.constData(), target.data(), size_t(target.size()));
        // readlink() cuts a long target without an error, so a completely filled buffer is treated
        // as too long.
        if (length < 0 || length >= target.size())
            throw Failure(path + QStringLiteral(": ") + systemError(length < 0 ? errno : ENAMETOOLONG));
        target.truncate(length);
        if (!target.startsWith('/')) {
            const qsizetype slash = current.lastIndexOf('/');
            target = (slash < 0 ? QByteArray() : current.left(slash + 1)) + target;
        }
        current = target;
    }
    throw Failure(path + QStringLiteral(": ") + systemError(ELOOP));
}

void saveFile(const QString& path, const QByteArray& bytes)
{
    const QByteArray target = followLinks(path);
    // The temporary file sits in the target's own folder because rename() cannot cross file
    // systems.
    QByteArray temporary = target + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        throw Failure(path + QStringLiteral(": ") + systemError(errno));

    // For failures while fd is still open. The error comes in by value, so close() and unlink()
    // cannot overwrite it.
    auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temporary.constData());
        throw Failure(path + QStringLiteral(": ") + systemError(error));
    };

    struct stat old {};
    // mkstemp() creates the file with mode 0600, so the mode has to be set. A new file gets the
    // usual default: with a umask of 022, 0666 becomes 0644.
    mode_t mode = 0;
    if (::stat(target.constData(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0)
        fail(errno);

    qsizetype written = 0;
    while (written < bytes.size()) {
        // write() may take only part of the data; the loop goes on from where it stopped and
        // repeats a call interrupted by a signal.
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        written += n;
    }
    // The data must reach the disk before the rename, or a crash could leave the name pointing at
    // an incomplete file.
    if (::fsync(fd) != 0)
        fail(errno);
    // fail() is not used from here on, since it would close the descriptor a second time.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        throw Failure(path + QStringLiteral(": ") + systemError(error));
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        throw Failure(path + QStringLiteral(": ") + systemError(error));
    }
}

} // namespace

IniProfile::IniProfile(QString path) : m_path(std::move(path)) {}

QString IniProfile::read(const QString& section, const QString& key) const
{
    // The first match wins, and sections that repeat the name are searched as well.
    const Document document = loadFile(m_path);
    bool inSection = false;
    for (qsizetype i = 0; i < document.lines.size(); ++i) {
        const Line line = parse(document.text(i));
        if (line.kind == Line::Section)
            inSection = sameName(line.name, section);
        else if (inSection && line.kind == Line::Entry && sameName(line.name, key))
            return line.value.left(MaxValueLength);
    }
    return QString(QLatin1String(""));
}

void IniProfile::write(const QString& section, const QString& key, const QString& value,
                       const Revise& revise) const
{
    checkName(section);
    checkName(key);
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
        throw Failure(QStringLiteral("O valor não pode conter quebra de linha."));

    // One pass finds where the entry belongs and lets revise change the others. Only replace() is
    // used during it, so the indexes found stay true; the insertions come after.
    Document document = loadFile(m_path);
    int sectionAt = -1;
    int lastEntryOfSection = -1;
    int keyAt = -1;
    bool inTarget = false;   // in the first section of that name, the one Windows writes
    bool targetDone = false; // past it
    QString current;         // the section of the line being looked at
    for (int i = 0; i < document.lines.size(); ++i) {
        const Line line = parse(document.text(i));
        if (line.kind == Line::Section) {
            current = line.name;
            if (inTarget)
                targetDone = true;
            inTarget = !targetDone && sameName(line.name, section);
            if (inTarget) {
                sectionAt = i;
                // The header itself counts as the last entry until one is found, so a key added to
                // an empty section lands right below it.
                lastEntryOfSection = i;
            }
            continue;
        }
        if (line.kind != Line::Entry)
            continue;
        if (inTarget) {
            lastEntryOfSection = i;
            // Only the first line with this key is the target; a later duplicate goes to revise
            // like any other entry.
            if (keyAt < 0 && sameName(line.name, key)) {
                keyAt = i;
                continue;
            }
        }
        // The section name is empty for entries above the first header. An unchanged value leaves
        // its line byte for byte, and one with a line break is ignored.
        if (revise) {
            if (const std::optional<QString> revised = revise(current, line.name, line.value);
                revised && *revised != line.value && !revised->contains(QLatin1Char('\n')) &&
                !revised->contains(QLatin1Char('\r')))
                document.replace(i, line.name + QLatin1Char('=') + encodeValue(*revised));
        }
    }

    if (keyAt >= 0) {
        // The line keeps the key as it was spelt there.
        document.replace(keyAt, parse(document.text(keyAt)).name + QLatin1Char('=') +
                                    encodeValue(value));
    } else if (sectionAt < 0) {
        // A blank line sets the new section apart, unless the file is empty or already ends with
        // one.
        if (!document.lines.isEmpty() && !document.text(document.lines.size() - 1).trimmed().isEmpty())
            document.insert(document.lines.size(), QString());
        document.insert(document.lines.size(), QLatin1Char('[') + section + QLatin1Char(']'));
        document.insert(document.lines.size(), key + QLatin1Char('=') + encodeValue(value));
    } else {
        // Goes after the last entry rather than at the section's end: with "[A]", "x=1", a blank
        // line and "[B]", the new key takes index 2, above the blank line.
        document.insert(lastEntryOfSection + 1, key + QLatin1Char('=') + encodeValue(value));
    }
    saveFile(m_path, document.bytes());
}

} // namespace Platform
