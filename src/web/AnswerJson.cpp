#include "web/AnswerJson.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cctype>
#include <cstring>

#include <vector>

namespace Web {
namespace {

// A well-formedness scanner over the answer's bytes. It keeps no tree and recurses nowhere,
// so a deep document costs one byte of stack per level.
class Scanner {
public:
    explicit Scanner(const QByteArray& text)
        : m_begin(text.constData()), m_p(text.constData()), m_end(text.constData() + text.size()) {}

    qsizetype offset() const { return m_p - m_begin; }
    bool atEnd() const { return m_p == m_end; }
    char peek() const { return m_p < m_end ? *m_p : '\0'; }
    bool take(char c) {
        if (peek() != c)
            return false;
        ++m_p;
        return true;
    }
    const char* position() const { return m_p; }

    void space() {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
    }

    bool string() {
        if (!take('"'))
            return false;
        while (m_p < m_end) {
            const auto c = static_cast<unsigned char>(*m_p++);
            // Control characters inside a text are taken, as Qt's reader takes them.
            if (c == '"')
                return true;
            if (c == '\\') {
                if (m_p == m_end)
                    return false;
                const char e = *m_p++;
                if (e == 'u') {
                    for (int i = 0; i < 4; ++i) {
                        if (m_p == m_end || !std::isxdigit(static_cast<unsigned char>(*m_p)))
                            return false;
                        ++m_p;
                    }
                } else if (!std::strchr("\"\\/bfnrt", e) || e == '\0') {
                    return false;
                }
            }
        }
        return false;
    }

    // Any value, of any depth.
    bool value() {
        std::vector<char> open; // the closing character of each container we are in
        for (;;) {
            space();
            // One value starts here.
            const char c = peek();
            if (c == '{' || c == '[') {
                ++m_p;
                space();
                const char close = c == '{' ? '}' : ']';
                if (take(close)) {
                    // empty container: a complete value
                } else {
                    open.push_back(close);
                    if (close == '}' && !member())
                        return false;
                    continue;
                }
            } else if (c == '"') {
                if (!string())
                    return false;
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                if (!number())
                    return false;
            } else if (!literal("true") && !literal("false") && !literal("null")) {
                return false;
            }
            // After a complete value: close containers or go on to the next element.
            for (;;) {
                if (open.empty())
                    return true;
                space();
                if (take(',')) {
                    if (open.back() == '}' && !member())
                        return false;
                    break;
                }
                if (!take(open.back()))
                    return false;
                open.pop_back();
            }
        }
    }

private:
    // A member's name and colon; its value follows.
    bool member() {
        space();
        if (!string())
            return false;
        space();
        return take(':');
    }

    bool literal(const char* word) {
        const qsizetype length = qsizetype(std::strlen(word));
        if (m_end - m_p < length || std::memcmp(m_p, word, size_t(length)) != 0)
            return false;
        m_p += length;
        return true;
    }

    bool digits() {
        const char* start = m_p;
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
            ++m_p;
        return m_p > start;
    }

    bool number() {
        take('-');
        if (take('0')) {
            // no leading zeros
        } else if (!digits()) {
            return false;
        }
        if (take('.') && !digits())
            return false;
        if (peek() == 'e' || peek() == 'E') {
            ++m_p;
            if (!take('+'))
                take('-');
            if (!digits())
                return false;
        }
        return true;
    }

    const char* m_begin;
    const char* m_p;
    const char* m_end;
};

bool named(const QByteArray& quoted, const QStringList& keys) {
    QString name;
    if (!quoted.contains('\\')) {
        name = QString::fromUtf8(quoted.mid(1, quoted.size() - 2));
    } else {
        const QJsonDocument decoded = QJsonDocument::fromJson('[' + quoted + ']');
        name = decoded.array().at(0).toString();
    }
    for (const QString& key : keys)
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Copies one object to out, with only the members named in keys.
bool object(Scanner& in, const QByteArray& text, const QStringList& keys, QByteArray& out) {
    if (!in.take('{'))
        return false;
    out += '{';
    in.space();
    if (in.take('}')) {
        out += '}';
        return true;
    }
    bool first = true;
    for (;;) {
        in.space();
        const qsizetype nameAt = in.offset();
        if (!in.string())
            return false;
        const QByteArray name = text.mid(nameAt, in.offset() - nameAt);
        in.space();
        if (!in.take(':'))
            return false;
        in.space();
        const qsizetype valueAt = in.offset();
        if (!in.value())
            return false;
        if (named(name, keys)) {
            if (!first)
                out += ',';
            out += name + ':' + text.mid(valueAt, in.offset() - valueAt);
            first = false;
        }
        in.space();
        if (in.take('}'))
            break;
        if (!in.take(','))
            return false;
    }
    out += '}';
    return true;
}

// The answer with the unread members taken out; false when it is not well-formed.
bool pruned(const QByteArray& text, const QStringList& keys, QByteArray& out, bool& scalar) {
    scalar = false;
    Scanner in(text);
    in.space();
    if (in.peek() == '{') {
        if (!object(in, text, keys, out))
            return false;
    } else if (in.take('[')) {
        out += '[';
        in.space();
        if (!in.take(']')) {
            for (bool first = true;; first = false) {
                if (!first)
                    out += ',';
                in.space();
                if (in.peek() == '{') {
                    if (!object(in, text, keys, out))
                        return false;
                } else {
                    const qsizetype at = in.offset();
                    if (!in.value())
                        return false;
                    out += text.mid(at, in.offset() - at);
                }
                in.space();
                if (in.take(']'))
                    break;
                if (!in.take(','))
                    return false;
            }
        }
        out += ']';
    } else {
        if (!in.value())
            return false;
        scalar = true;
    }
    in.space();
    return in.atEnd();
}

} // namespace

QJsonDocument readAnswer(const QByteArray& json, const QStringList& keys, QJsonParseError* error) {
    QByteArray kept;
    kept.reserve(qMin<qsizetype>(json.size(), 1 << 16));
    bool scalar = false;
    if (!pruned(json, keys, kept, scalar)) {
        // Whatever Qt's reader takes whole stays readable; otherwise it says where and why.
        return QJsonDocument::fromJson(json, error);
    }
    if (scalar) {
        // Valid JSON, though neither object nor array: the callers' own check refuses it.
        if (error)
            *error = QJsonParseError();
        return QJsonDocument();
    }
    return QJsonDocument::fromJson(kept, error);
}

} // namespace Web
