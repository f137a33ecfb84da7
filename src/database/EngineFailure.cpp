/*
 * Turns a database engine's failure into a message the user can act on. firebirdError reads a
 * Firebird status vector and odbcError an SQLSTATE with its text; both reduce the failure to a
 * kind and, where one can be found, a name. failureText then builds the Portuguese sentence from
 * that and the context of the failed work, keeping the engine's own text below it. For a missing
 * column it calls tableOfColumn, which scans the statement to find the table meant.
 */
#include "database/EngineFailure.h"

#include <ibase.h>

#include <QStringBuilder>
#include <QStringList>

#include <cerrno>
#include <vector>

namespace Database::Detail {

namespace {

// One code of a status vector with the texts that follow it.
struct Cluster {
    std::intptr_t code = 0;
    QStringList texts;
    std::intptr_t systemError = 0; // errno, when the engine gives it
};

// Walks the vector as a run of type words, each followed by its arguments, up to isc_arg_end. A
// gds or warning code opens a cluster, and later texts attach to the last one opened: gds, code,
// string, text, end gives one cluster with one text. Arguments that come before any code are read
// and dropped.
std::vector<Cluster> clustersOf(const std::intptr_t* vector) {
    std::vector<Cluster> clusters;
    if (vector == nullptr)
        return clusters;
    for (const std::intptr_t* p = vector; *p != isc_arg_end;) {
        const std::intptr_t type = *p++;
        switch (type) {
        case isc_arg_gds:
        case isc_arg_warning:
            clusters.push_back({*p++, {}});
            break;
        case isc_arg_string:
        case isc_arg_interpreted:
        case isc_arg_sql_state: {
            // The pointer is consumed for all three types, even though only a plain string is
            // kept; leaving it unread would make the loop take an address for the next type word.
            const char* text = reinterpret_cast<const char*>(*p++);
            if (type == isc_arg_string && !clusters.empty() && text != nullptr)
                clusters.back().texts << QString::fromUtf8(text);
            break;
        }
        case isc_arg_cstring: {
            // This is the one type here with two argument words, the length and then the pointer.
            // The length is passed on because the text need not end in a null.
            const auto length = qsizetype(*p++);
            const char* text = reinterpret_cast<const char*>(*p++);
            if (!clusters.empty() && text != nullptr)
                clusters.back().texts << QString::fromUtf8(text, length);
            break;
        }
        case isc_arg_unix:
            if (!clusters.empty())
                clusters.back().systemError = *p;
            ++p;
            break;
        default: // a number or another system's code: one word
            ++p;
            break;
        }
    }
    return clusters;
}

// The name the engine gives after a "unknown" code: the text of the isc_random that follows.
QString nameAfter(const std::vector<Cluster>& clusters, std::size_t i) {
    // The search runs over all the later clusters, not just the next one, because other codes can
    // stand between the error and its name.
    for (std::size_t j = i + 1; j < clusters.size(); ++j) {
        if (clusters[j].code == isc_random && !clusters[j].texts.isEmpty())
            return clusters[j].texts.first();
    }
    return {};
}

// The name an ODBC driver's text gives: SQL Server quotes it ("Invalid column name 'X'"),
// PostgreSQL quotes a plain one and not a qualified one ("column "x" of relation...",
// "column t.x does not exist").
QString nameIn(const QString& message, QLatin1String after) {
    // A quoted name wins over an unquoted one, and single quotes are tried over the whole message
    // before double ones. In "Invalid column name 'X'" the quotes are at 20 and 22, which leaves
    // the one character X. An empty pair of quotes is passed over.
    for (const QChar quote : {u'\'', u'"'}) {
        const qsizetype start = message.indexOf(quote);
        const qsizetype end = start < 0 ? -1 : message.indexOf(quote, start + 1);
        if (end > start + 1)
            return message.mid(start + 1, end - start - 1);
    }
    const qsizetype start = message.indexOf(after, 0, Qt::CaseInsensitive);
    if (start < 0)
        return {};
    qsizetype end = start + after.size();
    // The dot is accepted so that a qualifier stays with its column: in "column t.x does not
    // exist" the scan runs from 7 to 10 and gives "t.x", which tableOfColumn can resolve by its
    // alias.
    while (end < message.size() && (message.at(end).isLetterOrNumber() || message.at(end) == u'_' ||
                                    message.at(end) == u'.' || message.at(end) == u'$'))
        ++end;
    return message.mid(start + after.size(), end - start - after.size());
}

// Names and punctuation of a statement, names in upper case unless quoted.
QStringList tokensOf(const QString& sql) {
    QStringList tokens;
    for (qsizetype i = 0; i < sql.size();) {
        const QChar c = sql.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == u'\'') { // a literal: one token, never a name
            qsizetype end = i + 1;
            // A doubled quote inside the literal is stepped over as a pair, so 'it''s' ends at its
            // last quote and words inside a literal are never read as FROM or as a table. An
            // unterminated literal runs to the end of the text.
            while (end < sql.size() &&
                   !(sql.at(end) == u'\'' && (end + 1 >= sql.size() || sql.at(end + 1) != u'\'')))
                end += sql.at(end) == u'\'' ? 2 : 1;
            tokens << QStringLiteral("'");
            i = end + 1;
        } else if (c == u'"') {
            const qsizetype end = sql.indexOf(u'"', i + 1);
            // The quotes are dropped and the case is kept. Without a closing quote the rest of the
            // statement becomes the name, and the loop ends.
            tokens << sql.mid(i + 1, (end < 0 ? sql.size() : end) - i - 1);
            i = end < 0 ? sql.size() : end + 1;
        } else if (c.isLetterOrNumber() || c == u'_' || c == u'$') {
            qsizetype end = i;
            while (end < sql.size() &&
                   (sql.at(end).isLetterOrNumber() || sql.at(end) == u'_' || sql.at(end) == u'$'))
                ++end;
            tokens << sql.mid(i, end - i).toUpper();
            i = end;
        } else {
            // Each other character is a token of its own, so T.X becomes three tokens and a comma
            // can be recognised between tables.
            tokens << QString(c);
            ++i;
        }
    }
    return tokens;
}

// Words that may stand right after a table name. Without this list, "FROM A WHERE" would give
// table A the alias WHERE.
bool isKeyword(const QString& token) {
    static const QStringList keywords{
        QStringLiteral("WHERE"),  QStringLiteral("JOIN"),     QStringLiteral("LEFT"),
        QStringLiteral("RIGHT"),  QStringLiteral("INNER"),    QStringLiteral("OUTER"),
        QStringLiteral("FULL"),   QStringLiteral("CROSS"),    QStringLiteral("ON"),
        QStringLiteral("SET"),    QStringLiteral("VALUES"),   QStringLiteral("ORDER"),
        QStringLiteral("GROUP"),  QStringLiteral("HAVING"),   QStringLiteral("UNION"),
        QStringLiteral("ROWS"),   QStringLiteral("FOR"),      QStringLiteral("RETURNING"),
        QStringLiteral("SELECT"), QStringLiteral("MATCHING"), QStringLiteral("PLAN"),
        QStringLiteral("USING"),  QStringLiteral("NATURAL"),  QStringLiteral("WITH"),
        QStringLiteral("FIRST"),  QStringLiteral("SKIP"),     QStringLiteral("LIMIT"),
        QStringLiteral("OFFSET"), QStringLiteral("FETCH"),    QStringLiteral("DEFAULT")};
    return keywords.contains(token);
}

bool isName(const QString& token) {
    if (token.isEmpty())
        return false;
    if (token.size() == 1 && !token.at(0).isLetterOrNumber() && token.at(0) != u'_')
        return false; // punctuation, or a literal
    return !isKeyword(token);
}

} // namespace

// The first recognised code in vector order decides the kind. The file name of an isc_io_error is
// remembered across iterations, so that a later isc_already_opened can name the file; it stays
// empty when no such cluster came first.
EngineError firebirdError(const std::intptr_t* vector) {
    const std::vector<Cluster> clusters = clustersOf(vector);
    QString file;
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        const Cluster& cluster = clusters[i];
        switch (cluster.code) {
        case isc_io_error:
            // Its texts: the operation, then the file. The lock on the whole file that an
            // engine takes when it opens a database for itself alone, refused as taken
            // (EWOULDBLOCK), is another program's.
            if (cluster.texts.size() >= 2) {
                file = cluster.texts.at(1);
                if (cluster.texts.first() == QLatin1String("lock") &&
                    cluster.systemError == EWOULDBLOCK)
                    return {EngineError::Kind::InUse, file};
            }
            break;
        case isc_already_opened: // by an engine of another kind
            return {EngineError::Kind::InUse, file};
        case isc_dsql_field_err:
            return {EngineError::Kind::MissingColumn, nameAfter(clusters, i)};
        case isc_dsql_relation_err:
            return {EngineError::Kind::MissingTable, nameAfter(clusters, i)};
        case isc_transliteration_failed:
            return {EngineError::Kind::Charset, {}};
        default:
            break;
        }
    }
    return {};
}

// The SQLSTATE alone picks the kind; the message is searched only for the name, which stays empty
// when none is found. The markers end in a space so that the name begins right after them.
EngineError odbcError(const QString& sqlState, const QString& message) {
    const QString state = sqlState.toUpper();
    // SQL Server (through FreeTDS) and the ODBC standard say 42S22 and 42S02; PostgreSQL's own
    // states 42703 and 42P01 come through psqlODBC.
    if (state == QLatin1String("42S22") || state == QLatin1String("42703"))
        return {EngineError::Kind::MissingColumn, nameIn(message, QLatin1String("column "))};
    if (state == QLatin1String("42S02") || state == QLatin1String("42P01"))
        return {EngineError::Kind::MissingTable, nameIn(message, QLatin1String("relation "))};
    // A character with no equivalent in the other side's encoding.
    if (state == QLatin1String("22021") || state == QLatin1String("22P05"))
        return {EngineError::Kind::Charset, {}};
    return {};
}

// A failure of kind Other keeps the engine's text unchanged. The other kinds put their sentence
// first and the engine's text on the next line, or the sentence alone when that text is empty.
QString failureText(const EngineError& error, const QString& engineText,
                    const FailureContext& context) {
    QString head;
    switch (error.kind) {
    case EngineError::Kind::Other:
        return engineText;
    case EngineError::Kind::InUse:
        head = QStringLiteral("O banco de dados está em uso por outro programa") %
               (error.name.isEmpty() ? QString() : QStringLiteral(" (") % error.name % u')') %
               QStringLiteral(": feche o outro programa, ou sirva o banco pelo servidor Firebird "
                              "para que os dois o usem.");
        break;
    case EngineError::Kind::MissingColumn: {
        // The message shows the column without its qualifier, but the lookup needs the full name.
        // For T.X in "SELECT T.X FROM PEDIDO T" the column is X and the table PEDIDO; when no
        // single table can be determined, the sentence speaks of the database instead.
        const qsizetype dot = error.name.lastIndexOf(u'.');
        const QString column = dot < 0 ? error.name : error.name.mid(dot + 1);
        const QString table = tableOfColumn(context.sql, error.name);
        const QString where = table.isEmpty() ? QStringLiteral("O banco")
                                              : QString(QStringLiteral("A tabela ") % table);
        head = column.isEmpty() ? QStringLiteral("O banco não tem uma coluna que o comando usa")
                                : QString(where % QStringLiteral(" não tem a coluna ") % column);
        head += QStringLiteral(": confira a versão do banco.");
        break;
    }
    case EngineError::Kind::MissingTable:
        head = (error.name.isEmpty()
                    ? QStringLiteral("O banco não tem uma tabela que o comando usa")
                    : QString(QStringLiteral("O banco não tem a tabela ") % error.name)) %
               QStringLiteral(": confira a versão do banco.");
        break;
    case EngineError::Kind::Charset: {
        // For these tables the key is announced as a customer's; for others the record is named by
        // its key and table. With no key the sentence begins with "Um registro".
        static const QStringList customers{QStringLiteral("CADASTRO"), QStringLiteral("CLIENTE"),
                                           QStringLiteral("CLIENTES")};
        QString record = QStringLiteral("Um registro");
        if (!context.key.isEmpty() && customers.contains(context.table.toUpper()))
            record = QStringLiteral("O cliente ") % context.key;
        else if (!context.key.isEmpty())
            record = QStringLiteral("O registro ") % context.key % QStringLiteral(" da tabela ") %
                     context.table;
        const QString field = context.field.isEmpty()
                                  ? QStringLiteral(" tem num campo")
                                  : QString(QStringLiteral(" tem no campo ") % context.field);
        head = record % field %
               QStringLiteral(" caracteres que a conexão WIN1252 não aceita: troque-os no "
                              "cadastro por letras do português.");
        break;
    }
    }
    return engineText.isEmpty() ? head : head % u'\n' % engineText;
}

// Returns the table that a possibly qualified column belongs to, judged from the statement's text
// alone, or an empty string when that is not certain. The two lists run in parallel: aliases.at(i)
// belongs to tables.at(i) and is empty when the table has none.
QString tableOfColumn(const QString& sql, const QString& column) {
    const QStringList tokens = tokensOf(sql);
    const qsizetype dot = column.lastIndexOf(u'.');
    const QString qualifier = dot < 0 ? QString() : column.left(dot).toUpper();
    // Each table the statement reads or writes, with its alias.
    QStringList tables, aliases;
    for (qsizetype i = 0; i + 1 < tokens.size(); ++i) {
        const QString& word = tokens.at(i);
        if (word != QLatin1String("FROM") && word != QLatin1String("JOIN") &&
            word != QLatin1String("UPDATE") && word != QLatin1String("INTO"))
            continue;
        // For "FROM A X, B" the first pass stores A with alias X, finds the comma and moves j to
        // B, which is stored without an alias. In "INTO T (A, B)" the parenthesis ends the list
        // after T, so the columns are not taken for tables.
        for (qsizetype j = i + 1; j < tokens.size() && isName(tokens.at(j));) {
            QString alias;
            qsizetype next = j + 1;
            if (next < tokens.size() && tokens.at(next) == QLatin1String("AS"))
                ++next;
            if (next < tokens.size() && isName(tokens.at(next)) &&
                tokens.at(next) != QLatin1String("AS")) {
                alias = tokens.at(next);
                ++next;
            }
            tables << tokens.at(j);
            aliases << alias;
            // "FROM A, B": the list goes on after a comma.
            if (next + 1 < tokens.size() && tokens.at(next) == QLatin1String(","))
                j = next + 1;
            else
                break;
        }
    }
    // A qualifier has to match an alias or a table name; when it matches neither, the answer is
    // empty, even if the statement has only one table.
    if (!qualifier.isEmpty()) {
        for (qsizetype i = 0; i < tables.size(); ++i) {
            if (aliases.at(i) == qualifier || tables.at(i) == qualifier)
                return tables.at(i);
        }
        return {};
    }
    // A table joined to itself counts once, so an unqualified column can still be placed. With two
    // different tables it could belong to either, and no table is named.
    tables.removeDuplicates();
    return tables.size() == 1 ? tables.first() : QString();
}

} // namespace Database::Detail
