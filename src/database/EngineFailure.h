#pragma once

#include <QString>

#include <cstdint>

// The database engines' failures told to the user: what happened and what to do, in Portuguese,
// with the engine's own text after it. The kind of failure comes from the engine's codes (the
// Firebird status vector, the ODBC SQLSTATE), never from its wording; the names it quotes
// (a column, a table, a file) come from the code's own arguments where the engine gives them.
namespace Database::Detail {

struct EngineError {
    enum class Kind { Other, InUse, MissingColumn, MissingTable, Charset };
    Kind kind = Kind::Other;
    // The column, table or file the engine names; a column may come as "ALIAS.COLUMN".
    QString name;
};

// Where the failure happened, as far as the caller knows it.
struct FailureContext {
    QString sql;   // the statement, to tell which table a missing column was looked for in
    QString table; // for a text the connection cannot take: the record's table,
    QString key;   // its key value
    QString field; // and the field
};

// A Firebird status vector (isc_arg_gds clusters up to isc_arg_end).
EngineError firebirdError(const std::intptr_t* vector);
// The SQLSTATE and text of an ODBC driver's first diagnostic record.
EngineError odbcError(const QString& sqlState, const QString& message);

// The text for the user: the engine's text alone when the failure is none of the known kinds.
QString failureText(const EngineError& error, const QString& engineText,
                    const FailureContext& context = {});

// The table a column of a statement belongs to: "V.ENVIADO" by the alias V, a plain name by the
// statement's one table; empty when the statement does not say.
QString tableOfColumn(const QString& sql, const QString& column);

} // namespace Database::Detail
