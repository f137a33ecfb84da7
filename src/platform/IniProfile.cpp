#include "platform/IniProfile.h"

#include "platform/Failure.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {
namespace {

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Text of the file, or a null string when the file does not exist.
QString loadFile(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (QFileInfo(path).isDir())
        throw Failure(path + QStringLiteral(": ") + systemError(EISDIR));
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(path + QStringLiteral(": ") + file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Failure(path + QStringLiteral(": ") + file.errorString());
    QString text = QString::fromUtf8(bytes);
    if (text.isNull())
        text = QString(QLatin1String(""));
    return text;
}

struct Line {
    enum Kind { Other, Section, Entry };
    Kind kind = Other;
    QString name; // section or key name, trimmed
    QString value;
};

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
    const int equals = text.indexOf(QLatin1Char('='));
    if (equals <= 0)
        return line;
    line.kind = Line::Entry;
    line.name = text.left(equals).trimmed();
    QString value = text.mid(equals + 1).trimmed();
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        value = value.mid(1, value.size() - 2);
    line.value = value;
    return line;
}

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QString encodeValue(const QString& value)
{
    const bool padded = !value.isEmpty() && (value.front().isSpace() || value.back().isSpace());
    const bool quoted = value.size() >= 2 && value.startsWith(QLatin1Char('"')) &&
                        value.endsWith(QLatin1Char('"'));
    return (padded || quoted) ? QLatin1Char('"') + value + QLatin1Char('"') : value;
}

void checkName(const QString& name)
{
    if (name.trimmed().isEmpty() || name.contains(QLatin1Char('\n')) ||
        name.contains(QLatin1Char('\r')) || name.contains(QLatin1Char('=')) ||
        name.contains(QLatin1Char('[')) || name.contains(QLatin1Char(']')))
        throw Failure(QStringLiteral("Nome inválido: \"%1\"").arg(name));
}

void saveFile(const QString& path, const QByteArray& bytes)
{
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporary = target + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        throw Failure(path + QStringLiteral(": ") + systemError(errno));

    auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temporary.constData());
        throw Failure(path + QStringLiteral(": ") + systemError(error));
    };

    struct stat old {};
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
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        written += n;
    }
    if (::fsync(fd) != 0)
        fail(errno);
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
    const QString text = loadFile(m_path);
    if (text.isNull())
        return QString(QLatin1String(""));
    bool inSection = false;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const Line line = parse(raw);
        if (line.kind == Line::Section)
            inSection = sameName(line.name, section);
        else if (inSection && line.kind == Line::Entry && sameName(line.name, key))
            return line.value.left(MaxValueLength);
    }
    return QString(QLatin1String(""));
}

void IniProfile::write(const QString& section, const QString& key, const QString& value) const
{
    checkName(section);
    checkName(key);
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
        throw Failure(QStringLiteral("O valor não pode conter quebra de linha."));

    QString text = loadFile(m_path);
    const QString eol = text.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n")
                                                             : QStringLiteral("\n");
    QStringList lines;
    if (!text.isEmpty()) {
        lines = text.split(QLatin1Char('\n'));
        for (QString& line : lines)
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
        if (lines.last().isEmpty())
            lines.removeLast(); // the final line break
    }
    const QString entry = key + QLatin1Char('=') + encodeValue(value);

    int sectionAt = -1;
    int lastEntryOfSection = -1;
    bool inSection = false;
    for (int i = 0; i < lines.size(); ++i) {
        const Line line = parse(lines[i]);
        if (line.kind == Line::Section) {
            if (inSection)
                break; // only the first section of that name is written, as Windows does
            inSection = sameName(line.name, section);
            if (inSection) {
                sectionAt = i;
                lastEntryOfSection = i;
            }
        } else if (inSection && line.kind == Line::Entry) {
            if (sameName(line.name, key)) {
                // The line keeps the key as it was spelt there.
                lines[i] = line.name + QLatin1Char('=') + encodeValue(value);
                saveFile(m_path, (lines.join(eol) + eol).toUtf8());
                return;
            }
            lastEntryOfSection = i;
        }
    }

    if (sectionAt < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QString());
        lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        lines.append(entry);
    } else {
        lines.insert(lastEntryOfSection + 1, entry);
    }
    saveFile(m_path, (lines.join(eol) + eol).toUtf8());
}

} // namespace Platform
