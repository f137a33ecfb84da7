/*
 * Keeps one database session per connection, opened on first need and shared by statements,
 * queries and transactions. Statement::execute and Query::open both register as users of the
 * connection, join the running transaction or start their own, prepare, and run. When the last
 * user releases the connection, the session closes, unless it is to be kept or a transaction is
 * still active. A generation number that moves with each open and close tells statements when
 * their prepared form belongs to a session that is gone. The rest splits scripts into single
 * statements and matches table names against the catalogue.
 */
#include "database/Connection.h"

#include "database/Backend.h"
#include "platform/Failure.h"

namespace Database {

// ---------------------------------------------------------------------------------------------
// Connection

Connection::Connection() = default;

Connection::~Connection() {
    try {
        close();
    } catch (...) {
        // Nothing useful can be done with a failed rollback while the module goes away.
    }
}

// An open session stays as it is: the new driver takes effect at the next open(). Table
// descriptions are dropped at once because they came from the old configuration.
void Connection::setDriver(Driver driver) {
    if (driver != m_driver) {
        m_tables.clear();
        m_failedAsConfigured = false;
    }
    m_driver = driver;
}

void Connection::setParam(const QString& name, const QString& value) {
    m_tables.clear();
    // value() gives an empty string for a missing name too, so contains() is what makes the first
    // setting of an empty value count as a change.
    if (m_params.value(name) != value || !m_params.contains(name))
        m_failedAsConfigured = false;
    m_params.insert(name, value);
}

QString Connection::param(const QString& name) const {
    return m_params.value(name);
}

void Connection::clearParams() {
    m_tables.clear();
    m_params.clear();
    m_failedAsConfigured = false;
}

// Does nothing when a session exists, so session() and acquire() can call it freely. On failure
// m_session stays null, the reason is recorded, and the same exception goes on to the caller.
void Connection::open() {
    if (m_session)
        return;
    try {
        switch (m_driver) {
        case Driver::Firebird:
            m_session = Detail::openFirebird(m_params);
            break;
        case Driver::SqlServer:
            m_session = Detail::openSqlServer(m_params, loginTimeoutSeconds);
            break;
        case Driver::Odbc:
            m_session = Detail::openOdbc(m_params.value(QStringLiteral("CONNECTION_STRING")),
                                         loginTimeoutSeconds);
            break;
        }
        ++m_generation;
        m_lastError.clear();
        m_failedAsConfigured = false;
        m_loginRefused = false;
    } catch (const std::exception& error) {
        m_lastError = Platform::textOf(error);
        m_failedAsConfigured = true;
        // The pointer form of dynamic_cast yields null for any other exception type instead of
        // throwing, so this separates a refused login from other failures.
        m_loginRefused = dynamic_cast<const LoginRefused*>(&error) != nullptr;
        throw;
    }
}

void Connection::close() {
    if (!m_session)
        return;
    // Taking the session out of the member first leaves the connection closed even when the
    // rollback below throws; the local then destroys the session on the way out.
    auto session = std::move(m_session);
    ++m_generation;
    m_users = 0;
    if (session->inTransaction())
        session->rollback();
}

bool Connection::isOpen() const {
    return m_session != nullptr;
}

void Connection::startTransaction(const TransactionOptions& options) {
    if (inTransaction())
        throw Platform::Failure(QStringLiteral("Já existe uma transação ativa nesta conexão."));
    session().begin(options);
}

std::optional<Row> Connection::lockRow(const QString& table, const QString& keyColumn,
                                       const Value& key, const QStringList& columns) {
    if (!inTransaction())
        throw Platform::Failure(QStringLiteral("Uma linha só é travada dentro de uma transação."));
    // m_session needs no check here: inTransaction() is false without a session.
    return m_session->lockRow(table, keyColumn, key, columns);
}

void Connection::commit() {
    if (!inTransaction())
        throw Platform::Failure(QStringLiteral("Não há transação ativa para confirmar."));
    m_session->commit();
}

void Connection::rollback() {
    if (!inTransaction())
        throw Platform::Failure(QStringLiteral("Não há transação ativa para desfazer."));
    m_session->rollback();
}

bool Connection::inTransaction() const {
    return m_session && m_session->inTransaction();
}

// Prepares the text anew at each call; for a command that is repeated, a Statement kept by the
// caller prepares once per session.
qint64 Connection::execute(const QString& sql, const Params& params) {
    Statement statement(*this, sql);
    return statement.execute(params);
}

// The cache key is the name exactly as asked, so "cliente" and "CLIENTE" get an entry each.
// Entries outlive close(); a change of driver or parameters clears them.
std::optional<TableDescription> Connection::describeTable(const QString& name) {
    const auto known = m_tables.constFind(name);
    if (known != m_tables.cend())
        return *known;
    acquire();
    std::optional<TableDescription> table;
    try {
        table = session().describeTable(name);
    } catch (...) {
        // Gives back the use taken by acquire(), or the count would never return to zero and
        // release() would not close the session.
        release();
        throw;
    }
    release();
    // Only what exists is kept: a table created later is found then.
    if (table)
        m_tables.insert(name, *table);
    return table;
}

Detail::Session& Connection::session() {
    open();
    return *m_session;
}

// Opening comes before counting, so a failed open leaves the number of users unchanged.
void Connection::acquire() {
    open();
    ++m_users;
}

void Connection::release() {
    // close() sets the count to zero while users may still be registered; their later release()
    // must not take it below zero.
    if (m_users > 0)
        --m_users;
    // A transaction that someone started by hand keeps the connection alive until it ends.
    if (m_users == 0 && !m_keepConnection && !inTransaction())
        close();
}

// ---------------------------------------------------------------------------------------------
// TransactionScope

TransactionScope::TransactionScope(Connection& connection) : m_connection(connection) {
    // Inside a transaction that is already running, the scope owns nothing: its commit() and
    // destructor then leave the outcome to whoever started it.
    if (!m_connection.inTransaction()) {
        m_connection.startTransaction();
        m_owner = true;
    }
}

TransactionScope::TransactionScope(Connection& connection, const TransactionOptions& options)
    : m_connection(connection) {
    // Throws when a transaction is already active, since the options can't be applied to one that
    // has begun.
    m_connection.startTransaction(options);
    m_owner = true;
}

TransactionScope::~TransactionScope() {
    if (m_owner && !m_done && m_connection.inTransaction()) {
        try {
            m_connection.rollback();
        } catch (...) {
            // The failure that brought us here is the one worth reporting.
        }
    }
}

void TransactionScope::commit() {
    if (m_owner && !m_done)
        m_connection.commit();
    // Reached only when the commit did not throw; after a failed commit m_done stays false and the
    // destructor still rolls back.
    m_done = true;
}

// ---------------------------------------------------------------------------------------------
// Statement

Statement::Statement(Connection& connection, const QString& sql)
    : m_connection(connection), m_sql(sql) {}

Statement::~Statement() = default;

Detail::PreparedStatement& Statement::prepared() {
    // Fetched before the generations are compared, because session() may open the connection and
    // so change the number. A statement prepared at generation 5 is stale after a close and
    // reopen, which make it 7.
    Detail::Session& session = m_connection.session();
    if (!m_prepared || m_generation != m_connection.generation()) {
        m_prepared.reset();
        m_prepared = session.prepare(m_sql);
        m_generation = m_connection.generation();
    }
    return *m_prepared;
}

qint64 Statement::execute(const Params& params) {
    // Declared before the transaction scope and so destroyed after it: on an error the rollback
    // comes first, and the connection is given up only then.
    ConnectionUse use(m_connection);
    TransactionScope transaction(m_connection);
    Detail::PreparedStatement& statement = prepared();
    Detail::checkParameterCount(statement, params);
    const qint64 rows = statement.execute(params);
    transaction.commit();
    return rows;
}

// ---------------------------------------------------------------------------------------------
// Query

Query::Query(Connection& connection, const QString& sql)
    : m_connection(connection), m_statement(connection, sql) {}

Query::~Query() {
    try {
        close();
    } catch (...) {
        // A failed commit of a read-only transaction loses nothing.
    }
}

void Query::open(const Params& params) {
    close();
    // Stays outside the try: if it throws, no use was counted and there is nothing to release.
    m_connection.acquire();
    m_active = true;
    try {
        if (!m_connection.inTransaction()) {
            m_connection.startTransaction();
            m_ownsTransaction = true;
        }
        Detail::PreparedStatement& statement = m_statement.prepared();
        Detail::checkParameterCount(statement, params);
        m_cursor = statement.openCursor(params);
        m_eof = false;
        // Loads the first row, so that eof() is already right for an empty result.
        next();
    } catch (...) {
        m_cursor.reset();
        endTransaction(false);
        m_active = false;
        m_connection.release();
        throw;
    }
}

void Query::close() {
    if (!m_active)
        return;
    // The state is cleared before the commit, so if that throws the query still counts as closed,
    // and a second close(), such as the destructor's, does not release the connection twice.
    m_cursor.reset();
    m_row.clear();
    m_eof = true;
    m_active = false;
    try {
        endTransaction(true);
    } catch (...) {
        m_connection.release();
        throw;
    }
    m_connection.release();
}

void Query::endTransaction(bool commit) {
    if (!m_ownsTransaction)
        return;
    m_ownsTransaction = false;
    if (!m_connection.inTransaction())
        return;
    if (commit)
        m_connection.commit();
    else
        m_connection.rollback();
}

void Query::next() {
    if (!m_active || m_eof)
        return;
    // Running out of rows drops the cursor, but the transaction and the use of the connection last
    // until close().
    if (!m_cursor->fetch(m_row)) {
        m_eof = true;
        m_row.clear();
        m_cursor.reset();
    }
}

// May open the connection and prepare the statement, so it works before open(); fieldIndex() looks
// only at what is already prepared and gives -1 until then.
const QList<ColumnInfo>& Query::columns() {
    return m_statement.prepared().columns();
}

int Query::fieldIndex(const QString& name) const {
    if (!m_statement.m_prepared)
        return -1;
    const auto& columns = m_statement.m_prepared->columns();
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

Value Query::field(const QString& name) const {
    const int index = fieldIndex(name);
    if (index < 0)
        throw Platform::Failure(QStringLiteral("Campo '") % name %
                                QStringLiteral("' não encontrado."));
    return field(index);
}

Value Query::field(int index) const {
    // Past the last row m_row is empty, so a known field reads as an empty Value there, while an
    // unknown name still throws in the overload above.
    if (index < 0 || index >= m_row.size())
        return {};
    return m_row[index];
}

// ---------------------------------------------------------------------------------------------

namespace {

// Splits a script at ";" outside quotes and comments; comments are dropped.
QStringList statementsOf(const QString& script) {
    QStringList statements;
    QString current;
    for (qsizetype i = 0; i < script.size(); ++i) {
        const QChar c = script[i];
        if (c == u'-' && i + 1 < script.size() && script[i + 1] == u'-') {
            while (i < script.size() && script[i] != u'\n')
                ++i;
            // The loop stopped on the newline and the for step skips it, so it is put back to keep
            // the words on either side apart.
            current += u'\n';
            continue;
        }
        if (c == u'/' && i + 1 < script.size() && script[i + 1] == u'*') {
            const qsizetype end = script.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? script.size() : end + 1;
            current += u' ';
            continue;
        }
        if (c == u'\'' || c == u'"') {
            // A doubled quote needs no special case: 'it''s' is copied as two neighbouring
            // literals, 'it' and 's', which leaves the text unchanged. An unclosed quote takes the
            // rest of the script.
            const qsizetype end = script.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? script.size() - 1 : end;
            current += script.mid(i, stop - i + 1);
            i = stop;
            continue;
        }
        if (c == u';') {
            if (!current.trimmed().isEmpty())
                statements << current.trimmed();
            current.clear();
            continue;
        }
        current += c;
    }
    // The last statement needs no closing semicolon.
    if (!current.trimmed().isEmpty())
        statements << current.trimmed();
    return statements;
}

} // namespace

void executeScript(Connection& connection, const QString& script) {
    for (const QString& sql : statementsOf(script)) {
        // One transaction per statement: when the third fails, the first two stay committed,
        // unless the caller's own transaction surrounds them all.
        TransactionScope transaction(connection);
        connection.execute(sql);
        transaction.commit();
    }
}

void createFirebirdDatabase(const QString& path, const QString& user, const QString& password,
                            const QString& script) {
    const Detail::ParamMap params{{QStringLiteral("DATABASE"), path},
                                  {QStringLiteral("USER_NAME"), user},
                                  {QStringLiteral("PASSWORD"), password},
                                  {QStringLiteral("SQLDialect"), QStringLiteral("3")},
                                  {QStringLiteral("ServerCharSet"), QStringLiteral("WIN1252")}};
    auto session = Detail::createFirebird(params);
    for (const QString& sql : statementsOf(script)) {
        // Each statement is committed before the next is prepared, so a table created by one can
        // be used by those after it.
        session->begin({});
        try {
            session->prepare(sql)->execute({});
            session->commit();
        } catch (const std::exception& error) {
            session->rollback();
            throw Platform::Failure(Platform::textOf(error) % QStringLiteral("\n(") % sql % u')');
        }
    }
}

namespace Detail {

namespace {

bool isQuoted(const QString& name) {
    // The size check keeps a lone quote mark, which both starts and ends with itself, from passing
    // as a quoted name.
    return name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"');
}

QString bareName(const QString& name) {
    const QString trimmed = name.trimmed();
    if (!isQuoted(trimmed))
        return trimmed;
    // Strips the outer quotes and halves the doubled ones inside: "a""b" becomes a"b.
    return trimmed.mid(1, trimmed.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
}

} // namespace

QStringList spellingsOf(const QString& name) {
    const QString bare = bareName(name);
    QStringList spellings{bare};
    // Cliente gives Cliente, CLIENTE and cliente; a quoted name gives just its own spelling.
    if (!isQuoted(name.trimmed()))
        spellings << bare.toUpper() << bare.toLower();
    spellings.removeDuplicates();
    return spellings;
}

std::optional<TableDescription> pickTable(const QList<TableDescription>& found,
                                          const QString& name) {
    const QString bare = bareName(name);
    // An exact match wins over one that differs in case, whatever the order of the list: with
    // CLIENTE and Cliente both found, asking for Cliente picks the second. A quoted name stops
    // after this pass.
    for (const TableDescription& table : found) {
        if (table.name == bare)
            return table;
    }
    if (isQuoted(name.trimmed()))
        return std::nullopt;
    for (const TableDescription& table : found) {
        if (table.name.compare(bare, Qt::CaseInsensitive) == 0)
            return table;
    }
    return std::nullopt;
}

// Runs before the statement does, so a wrong count is reported with both numbers and nothing is
// executed.
void checkParameterCount(const PreparedStatement& statement, const Params& params) {
    if (statement.parameterCount() != params.size())
        throw Platform::Failure(QStringLiteral("O comando espera %1 parâmetro(s), mas recebeu %2.")
                                    .arg(statement.parameterCount())
                                    .arg(params.size()));
}

} // namespace Detail

} // namespace Database
