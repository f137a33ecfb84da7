// SQL Server through ODBC with FreeTDS, called directly (no DSN, no driver manager setup file):
// the connection string names the driver library, and a login time-out keeps an unreachable or
// silent host from holding the window for long.
#include "database/Backend.h"
#include "database/EngineFailure.h"

#include "platform/Failure.h"
#include "platform/SharedLibrary.h"

#include <QFileInfo>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace Database::Detail {

namespace {

// The ODBC driver manager is opened at the first connection to a server, not with the program:
// loading it costs the start milliseconds, and local databases never need it.
struct OdbcApi {
    // Each pointer has the name of the function it stands for, so its type is taken from the
    // global declaration with "::". In the constructor below, decltype(SQLFetch) then means the
    // member. A further ODBC function needs both a member here and an initializer there; calls
    // through the pointers are type-checked against the ODBC headers as direct calls would be.
    decltype(&::SQLSetConnectAttr) SQLSetConnectAttr;
    decltype(&::SQLFreeStmt) SQLFreeStmt;
    decltype(&::SQLFreeHandle) SQLFreeHandle;
    decltype(&::SQLAllocHandle) SQLAllocHandle;
    decltype(&::SQLGetData) SQLGetData;
    decltype(&::SQLEndTran) SQLEndTran;
    decltype(&::SQLSetEnvAttr) SQLSetEnvAttr;
    decltype(&::SQLRowCount) SQLRowCount;
    decltype(&::SQLPrepareW) SQLPrepareW;
    decltype(&::SQLNumResultCols) SQLNumResultCols;
    decltype(&::SQLNumParams) SQLNumParams;
    decltype(&::SQLGetDiagRecW) SQLGetDiagRecW;
    decltype(&::SQLFetch) SQLFetch;
    decltype(&::SQLExecute) SQLExecute;
    decltype(&::SQLDriverConnectW) SQLDriverConnectW;
    decltype(&::SQLDisconnect) SQLDisconnect;
    decltype(&::SQLDescribeColW) SQLDescribeColW;
    decltype(&::SQLColAttributeW) SQLColAttributeW;
    decltype(&::SQLBindParameter) SQLBindParameter;
    decltype(&::SQLColumnsW) SQLColumnsW;
    decltype(&::SQLGetInfoW) SQLGetInfoW;

    explicit OdbcApi(Platform::SharedLibrary& library)
        : SQLSetConnectAttr(library.function<decltype(SQLSetConnectAttr)>("SQLSetConnectAttr")),
          SQLFreeStmt(library.function<decltype(SQLFreeStmt)>("SQLFreeStmt")),
          SQLFreeHandle(library.function<decltype(SQLFreeHandle)>("SQLFreeHandle")),
          SQLAllocHandle(library.function<decltype(SQLAllocHandle)>("SQLAllocHandle")),
          SQLGetData(library.function<decltype(SQLGetData)>("SQLGetData")),
          SQLEndTran(library.function<decltype(SQLEndTran)>("SQLEndTran")),
          SQLSetEnvAttr(library.function<decltype(SQLSetEnvAttr)>("SQLSetEnvAttr")),
          SQLRowCount(library.function<decltype(SQLRowCount)>("SQLRowCount")),
          SQLPrepareW(library.function<decltype(SQLPrepareW)>("SQLPrepareW")),
          SQLNumResultCols(library.function<decltype(SQLNumResultCols)>("SQLNumResultCols")),
          SQLNumParams(library.function<decltype(SQLNumParams)>("SQLNumParams")),
          SQLGetDiagRecW(library.function<decltype(SQLGetDiagRecW)>("SQLGetDiagRecW")),
          SQLFetch(library.function<decltype(SQLFetch)>("SQLFetch")),
          SQLExecute(library.function<decltype(SQLExecute)>("SQLExecute")),
          SQLDriverConnectW(library.function<decltype(SQLDriverConnectW)>("SQLDriverConnectW")),
          SQLDisconnect(library.function<decltype(SQLDisconnect)>("SQLDisconnect")),
          SQLDescribeColW(library.function<decltype(SQLDescribeColW)>("SQLDescribeColW")),
          SQLColAttributeW(library.function<decltype(SQLColAttributeW)>("SQLColAttributeW")),
          SQLBindParameter(library.function<decltype(SQLBindParameter)>("SQLBindParameter")),
          SQLColumnsW(library.function<decltype(SQLColumnsW)>("SQLColumnsW")),
          SQLGetInfoW(library.function<decltype(SQLGetInfoW)>("SQLGetInfoW")) {}
};

// Once per process; a failure to open is thrown again at the next try.
const OdbcApi& odbc() {
    // The order of the two statics matters: the table takes its pointers from the library, so the
    // library is built first and, since statics are destroyed in reverse order, goes last. A
    // second thread that arrives during the first call waits until both are ready.
    static Platform::SharedLibrary library(CORVANA_ODBC_SONAME,
                                           QStringLiteral("o gerenciador de drivers ODBC"));
    static const OdbcApi api(library);
    return api;
}

// Texts pass between Qt and ODBC by reinterpret_cast, with no conversion. Where SQLWCHAR has four
// bytes, every one of them would be misread, so the build stops instead.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "ODBC wide characters are UTF-16 here");

QString driverLibrary() {
    static const char* const candidates[] = {
        "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so",
        "/usr/lib/aarch64-linux-gnu/odbc/libtdsodbc.so",
        "/usr/lib/odbc/libtdsodbc.so",
        "/usr/local/lib/libtdsodbc.so",
    };
    // The first file that exists wins. Only its existence is tested: a library that is there but
    // cannot be loaded is not skipped for the next candidate, and the error appears when the
    // connection is opened.
    for (const char* path : candidates) {
        if (QFileInfo::exists(QString::fromLatin1(path)))
            return QString::fromLatin1(path);
    }
    return QStringLiteral("FreeTDS"); // a driver registered under that name in odbcinst.ini
}

// A value of a connection string: braced when it holds anything that could end or start an
// attribute, with "}" doubled inside, so a password with ";" cannot add attributes.
QString attribute(const QString& value) {
    // "abc" stays as it is, while "a;b}c" becomes "{a;b}}c}". A value with spaces at its ends is
    // braced too, because they could be lost outside braces. "{" is not doubled, since only "}"
    // can end a braced value. An empty value counts as plain and stays empty.
    const bool plain = !value.contains(u';') && !value.contains(u'{') && !value.contains(u'}') &&
                       !value.contains(u'=') && value.trimmed() == value;
    if (plain)
        return value;
    QString escaped = value;
    escaped.replace(u'}', QStringLiteral("}}"));
    return u'{' + escaped + u'}';
}

// A lock held by another transaction, by the diagnostics of the servers we meet: a lock
// time-out or no-wait refusal (SQL Server 1222, PostgreSQL 55P03), a deadlock or serialization
// failure (SQL Server 1205, 40001, 40P01), SQLite's busy database.
bool isLockConflict(const QString& state, SQLINTEGER native, const QString& message) {
    static const QStringList states{QStringLiteral("55P03"), QStringLiteral("40001"),
                                    QStringLiteral("40P01")};
    // One sign of the three is enough. The caller does not say which server it talks to, so the
    // native numbers are compared for every driver; SQLite is recognised by its message text
    // alone.
    return states.contains(state) || native == 1222 || native == 1205 ||
           message.contains(QLatin1String("database is locked"));
}

// The driver's texts; a failure of a known kind (by the first record's SQLSTATE) gets what to
// do before them, the statement (when given) telling which table a missing column was sought in.
QString diagnostics(SQLSMALLINT handleType, SQLHANDLE handle, bool* lockConflict = nullptr,
                    const QString& sql = {}) {
    // ODBC keeps the records of the last call made on a handle, and the next call on it discards
    // them. This must therefore run straight after the failed call, before the same handle is used
    // again, even to close or free it.
    QStringList lines;
    QString firstState;
    for (SQLSMALLINT record = 1;; ++record) {
        // An SQLSTATE has five characters; the sixth unit is for the terminator.
        SQLWCHAR state[6];
        SQLINTEGER native = 0;
        SQLWCHAR message[1024];
        SQLSMALLINT length = 0;
        const SQLRETURN rc =
            odbc().SQLGetDiagRecW(handleType, handle, record, state, &native, message,
                                  SQLSMALLINT(std::size(message)), &length);
        // The end of the records and an unusable handle both stop the loop here, so a null handle
        // gives no lines instead of looping for ever.
        if (!SQL_SUCCEEDED(rc))
            break;
        if (record == 1)
            firstState = QString::fromUtf16(reinterpret_cast<const char16_t*>(state), 5);
        // The driver reports the length of the whole message even when it had to cut it. A message
        // of 1500 characters leaves 1023 and a terminator in the buffer, and the smaller number is
        // the one to read.
        lines << QString::fromUtf16(reinterpret_cast<const char16_t*>(message),
                                    std::min<qsizetype>(length, std::size(message) - 1))
                     .trimmed();
        // Every record is tested, not just the first, as the lock error may come after a more
        // general one. The flag is only ever set to true here, so the caller must start it at
        // false.
        if (lockConflict &&
            isLockConflict(QString::fromUtf16(reinterpret_cast<const char16_t*>(state), 5), native,
                           lines.last()))
            *lockConflict = true;
    }
    lines.removeDuplicates();
    // Reached when the failed call left no record to read, for example when the environment could
    // not be allocated and there is no handle to ask.
    if (lines.isEmpty())
        return QStringLiteral("Falha no acesso ao SQL Server.");
    // The first record's state chooses the advice, but the full list of texts is passed on, so
    // nothing the driver said is lost.
    return failureText(odbcError(firstState, lines.first()), lines.join(u'\n'),
                       FailureContext{sql, {}, {}, {}});
}

void check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const QString& sql = {}) {
    // SQL_SUCCESS_WITH_INFO counts as success, so warnings pass silently. SQL_NO_DATA passes too:
    // an UPDATE or DELETE that touches no row returns it from SQLExecute. Callers that loop over
    // rows or pieces must test for it themselves before they call this.
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
        bool lockConflict = false;
        const QString text = diagnostics(handleType, handle, &lockConflict, sql);
        // Lock conflicts get their own exception type so that callers can tell "try again later"
        // from a real failure; both carry the same kind of text.
        if (lockConflict)
            throw LockConflict(text);
        throw Platform::Failure(text);
    }
}

// The servers whose locking statements differ.
enum class Dbms { SqlServer, PostgreSql, Sqlite, Other };

class OdbcSession;

// Reads the rows of an executed statement through that statement's own handle, and refers to its
// column list without copying it. The statement must therefore outlive the cursor. Destroy one
// cursor before opening the next on the same statement: they share the handle, and the older one's
// destructor would close the newer one's rows.
class OdbcCursor : public Cursor {
public:
    OdbcCursor(SQLHSTMT statement, const QList<ColumnInfo>& columns,
               const std::vector<SQLSMALLINT>& sqlTypes, std::shared_ptr<const bool> connected)
        : m_statement(statement), m_columns(columns), m_sqlTypes(sqlTypes),
          m_connected(std::move(connected)) {}
    ~OdbcCursor() override {
        // Closing discards the unread rows and leaves the statement prepared for another run.
        // After a disconnect the handle no longer exists, so nothing may be called on it.
        if (*m_connected)
            odbc().SQLFreeStmt(m_statement, SQL_CLOSE);
    }

    bool fetch(Row& row) override {
        const SQLRETURN rc = odbc().SQLFetch(m_statement);
        // This test has to come before check(), which lets SQL_NO_DATA through; without it the end
        // of the rows would be read as one more row.
        if (rc == SQL_NO_DATA)
            return false;
        check(rc, SQL_HANDLE_STMT, m_statement);
        row.resize(m_columns.size());
        // Columns are numbered from 1 and read in rising order. Unless a driver offers more,
        // SQLGetData works only forwards through a row, so reading column 3 before column 2 could
        // fail.
        for (int i = 0; i < m_columns.size(); ++i)
            row[i] = read(SQLUSMALLINT(i + 1), m_columns[i]);
        return true;
    }

private:
    // For values of fixed size. T must have exactly the layout of cType: the driver writes through
    // the pointer by the C type, and for these types ODBC ignores the buffer length. Returns false
    // for NULL, in which case the value in out means nothing.
    template <typename T> bool fixed(SQLUSMALLINT n, SQLSMALLINT cType, T& out) {
        SQLLEN indicator = 0;
        check(odbc().SQLGetData(m_statement, n, cType, &out, sizeof out, &indicator),
              SQL_HANDLE_STMT, m_statement);
        return indicator != SQL_NULL_DATA;
    }

    // Long data arrives in pieces; each call returns the next one.
    bool chunks(SQLUSMALLINT n, SQLSMALLINT cType, QByteArray& out, int terminator) {
        out.clear();
        char buffer[8192];
        for (;;) {
            SQLLEN indicator = 0;
            const SQLRETURN rc =
                odbc().SQLGetData(m_statement, n, cType, buffer, sizeof buffer, &indicator);
            // Comes when the previous call already gave the last piece but returned a warning, so
            // that the loop could not tell it was finished.
            if (rc == SQL_NO_DATA)
                break;
            check(rc, SQL_HANDLE_STMT, m_statement);
            // NULL is known at the first call, before anything was appended. An empty value is
            // different: its indicator is 0, so the result is true with empty bytes.
            if (indicator == SQL_NULL_DATA)
                return false;
            // The driver ends each piece of text with a terminator inside the buffer, so that
            // space holds no data: one byte for SQL_C_CHAR, two for SQL_C_WCHAR, none for
            // SQL_C_BINARY.
            const qsizetype room = qsizetype(sizeof buffer) - terminator;
            // The indicator is what was left before this call, not what the call delivered. A text
            // of 10000 bytes read as SQL_C_CHAR reports 10000, and 8191 are taken; the next call
            // reports 1809, all of which are taken. SQL_NO_TOTAL means the driver does not know
            // the rest, and the buffer is full.
            const qsizetype got =
                indicator == SQL_NO_TOTAL || indicator > room ? room : qsizetype(indicator);
            out.append(buffer, got);
            // Plain success means that the value is complete; a cut piece returns
            // SQL_SUCCESS_WITH_INFO, and the loop goes on.
            if (rc == SQL_SUCCESS)
                break;
        }
        return true;
    }

    Value read(SQLUSMALLINT n, const ColumnInfo& column) {
        // The type that describe() chose decides the C type asked of the driver, which does the
        // conversion. A type added there needs its case here, or it is read as text.
        switch (column.type) {
        case ValueType::Integer: {
            qint64 v = 0;
            return fixed(n, SQL_C_SBIGINT, v) ? Value(v) : Value();
        }
        case ValueType::Decimal: {
            // Decimals travel as text, so no digit is lost through a double. Rescaling gives every
            // value of the column the scale it was described with, however many decimal places the
            // driver wrote.
            QByteArray text;
            if (!chunks(n, SQL_C_CHAR, text, 1))
                return {};
            return Value(Decimal::fromString(QString::fromLatin1(text)).rescaled(column.scale));
        }
        case ValueType::Double: {
            double v = 0;
            return fixed(n, SQL_C_DOUBLE, v) ? Value(v) : Value();
        }
        case ValueType::Date: {
            SQL_DATE_STRUCT v{};
            return fixed(n, SQL_C_TYPE_DATE, v) ? Value(QDate(v.year, v.month, v.day)) : Value();
        }
        // SQL_TIME_STRUCT has no field for a fraction, so times come with whole seconds.
        case ValueType::Time: {
            SQL_TIME_STRUCT v{};
            return fixed(n, SQL_C_TYPE_TIME, v) ? Value(QTime(v.hour, v.minute, v.second))
                                                : Value();
        }
        case ValueType::DateTime: {
            SQL_TIMESTAMP_STRUCT v{};
            if (!fixed(n, SQL_C_TYPE_TIMESTAMP, v))
                return {};
            // ODBC counts the fraction in nanoseconds and QTime in milliseconds: 123456700 becomes
            // 123, and the finer digits are dropped.
            return Value(QDateTime(QDate(v.year, v.month, v.day),
                                   QTime(v.hour, v.minute, v.second, int(v.fraction / 1000000))));
        }
        case ValueType::Boolean: {
            unsigned char v = 0;
            return fixed(n, SQL_C_BIT, v) ? Value(v != 0) : Value();
        }
        case ValueType::Bytes: {
            QByteArray bytes;
            return chunks(n, SQL_C_BINARY, bytes, 0) ? Value(bytes) : Value();
        }
        // Text, and every SQL type that describe() does not know, is read as UTF-16. The byte
        // count is halved to give the number of units; the terminators were already left out by
        // chunks().
        default: {
            QByteArray bytes;
            if (!chunks(n, SQL_C_WCHAR, bytes, int(sizeof(SQLWCHAR))))
                return {};
            return Value(QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()),
                                            bytes.size() / 2));
        }
        }
    }

    SQLHSTMT m_statement;
    // A reference to the statement's list. openCursor() may fill that list again, but does so
    // before it creates the cursor.
    const QList<ColumnInfo>& m_columns;
    const std::vector<SQLSMALLINT>& m_sqlTypes;
    std::shared_ptr<const bool> m_connected;
};

// A prepared statement that can be run many times with different values. Preparing and describing
// happen once in the constructor, so errors in the SQL usually appear there; each run then closes
// the former result, binds the new values and executes.
class OdbcStatement : public PreparedStatement {
public:
    // connected tells whether the session still holds its connection: disconnecting frees the
    // statements of a connection, and a statement kept by its owner past that must not free its
    // handle again.
    OdbcStatement(SQLHDBC connection, const QString& sql, std::shared_ptr<const bool> connected)
        : m_connected(std::move(connected)), m_sql(sql) {
        // While there is no statement handle yet, the connection is the one that holds the error
        // records.
        check(odbc().SQLAllocHandle(SQL_HANDLE_STMT, connection, &m_statement), SQL_HANDLE_DBC,
              connection);
        const std::u16string text = sql.toStdU16String();
        // The SQL is copied to a local string only because ODBC wants UTF-16 units with a count;
        // the const_cast is for the C signature, which takes a pointer to non-const.
        check(odbc().SQLPrepareW(m_statement,
                                 reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(text.c_str())),
                                 SQLINTEGER(text.size())),
              SQL_HANDLE_STMT, m_statement, m_sql);
        SQLSMALLINT parameters = 0;
        check(odbc().SQLNumParams(m_statement, &parameters), SQL_HANDLE_STMT, m_statement, m_sql);
        m_parameterCount = parameters;
        // Lets callers know the columns before the first run. A statement without a result, such
        // as an INSERT, has a count of 0 and keeps an empty list.
        describe();
    }
    ~OdbcStatement() override {
        if (*m_connected && m_statement != SQL_NULL_HSTMT)
            odbc().SQLFreeHandle(SQL_HANDLE_STMT, m_statement);
    }

    const QList<ColumnInfo>& columns() const override { return m_columns; }
    int parameterCount() const override { return m_parameterCount; }

    std::unique_ptr<Cursor> openCursor(const Params& params) override {
        run(params);
        // This must follow run(), and the cursor must be created after it, so that it reads by the
        // filled list.
        if (m_columns.isEmpty())
            describe(); // some drivers describe results only after execution
        return std::make_unique<OdbcCursor>(m_statement, m_columns, m_sqlTypes, m_connected);
    }

    qint64 execute(const Params& params) override {
        run(params);
        SQLLEN rows = 0;
        check(odbc().SQLRowCount(m_statement, &rows), SQL_HANDLE_STMT, m_statement, m_sql);
        // Drops any result the statement produced, so that it does not stay open on the connection
        // and block the next statement.
        odbc().SQLFreeStmt(m_statement, SQL_CLOSE);
        // Drivers report -1 when they do not know the number of rows; callers get 0 then, so 0
        // does not prove that nothing changed.
        return rows < 0 ? 0 : qint64(rows);
    }

private:
    void describe() {
        SQLSMALLINT count = 0;
        check(odbc().SQLNumResultCols(m_statement, &count), SQL_HANDLE_STMT, m_statement, m_sql);
        // Both lists are built anew because this may run a second time for the same statement.
        // They grow together, so an index means the same column in each.
        m_columns.clear();
        m_sqlTypes.clear();
        for (SQLUSMALLINT i = 1; i <= SQLUSMALLINT(count); ++i) {
            SQLWCHAR name[256];
            SQLSMALLINT nameLength = 0, sqlType = 0, decimals = 0, nullable = 0;
            SQLULEN size = 0;
            check(odbc().SQLDescribeColW(m_statement, i, name, SQLSMALLINT(std::size(name)),
                                         &nameLength, &sqlType, &size, &decimals, &nullable),
                  SQL_HANDLE_STMT, m_statement, m_sql);
            ColumnInfo column;
            column.name = QString::fromUtf16(reinterpret_cast<const char16_t*>(name), nameLength);
            // The base names are optional information. An expression such as COUNT(*) has no table
            // or field behind it: the table then stays empty, and the field takes the name shown
            // in the result.
            column.table = attributeText(i, SQL_DESC_BASE_TABLE_NAME);
            column.field = attributeText(i, SQL_DESC_BASE_COLUMN_NAME);
            if (column.field.isEmpty())
                column.field = column.name;
            // A driver that does not know whether a column takes NULL makes it count as nullable,
            // which is the careful answer.
            column.nullable = nullable != SQL_NO_NULLS;
            switch (sqlType) {
            case SQL_TINYINT:
            case SQL_SMALLINT:
            case SQL_INTEGER:
            case SQL_BIGINT:
                column.type = ValueType::Integer;
                break;
            case SQL_DECIMAL:
            case SQL_NUMERIC:
                // A number without decimal places is kept as an integer while it surely fits 64
                // bits. NUMERIC(18,0) becomes Integer, NUMERIC(15,2) becomes Decimal with scale 2,
                // and NUMERIC(20,0) goes back to Decimal below, since 19 digits can already exceed
                // the largest qint64.
                column.type = decimals > 0 ? ValueType::Decimal : ValueType::Integer;
                column.precision = int(size);
                column.scale = decimals;
                if (column.type == ValueType::Integer && size > 18)
                    column.type = ValueType::Decimal;
                break;
            case SQL_REAL:
            case SQL_FLOAT:
            case SQL_DOUBLE:
                column.type = ValueType::Double;
                break;
            case SQL_TYPE_DATE:
                column.type = ValueType::Date;
                break;
            case SQL_TYPE_TIME:
                column.type = ValueType::Time;
                break;
            case SQL_TYPE_TIMESTAMP:
                column.type = ValueType::DateTime;
                break;
            case SQL_BIT:
                column.type = ValueType::Boolean;
                break;
            case SQL_BINARY:
            case SQL_VARBINARY:
            case SQL_LONGVARBINARY:
                column.type = ValueType::Bytes;
                column.isBlob = sqlType == SQL_LONGVARBINARY;
                break;
            // Takes the character types and also whatever has no case above, such as a GUID, which
            // the driver can turn into text.
            default:
                column.type = ValueType::Text;
                column.length = int(size);
                column.fixedLength = sqlType == SQL_CHAR || sqlType == SQL_WCHAR;
                column.isBlob = sqlType == SQL_LONGVARCHAR || sqlType == SQL_WLONGVARCHAR;
                break;
            }
            m_columns.append(column);
            m_sqlTypes.push_back(sqlType);
        }
    }

    QString attributeText(SQLUSMALLINT column, SQLUSMALLINT field) {
        SQLWCHAR text[256];
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(odbc().SQLColAttributeW(m_statement, column, field, text, sizeof text,
                                                   &length, nullptr)))
            return {};
        // SQLColAttributeW gives and takes lengths in bytes, unlike SQLDescribeColW above, which
        // counts characters; hence sizeof in the call and the division by 2 here.
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(text),
                                  std::min<qsizetype>(length / 2, std::size(text) - 1));
    }

    // Binds every value with storage that lives until the execution ends, then executes.
    void run(const Params& params) {
        // A result still open from the last run would make the new execution fail. The old
        // bindings go too, because they point into storage that ended with the last call. Neither
        // call is an error when there is nothing to close or reset.
        odbc().SQLFreeStmt(m_statement, SQL_CLOSE);
        odbc().SQLFreeStmt(m_statement, SQL_RESET_PARAMS);
        struct Storage {
            QByteArray bytes;
            SQLLEN indicator = 0;
        };
        // Sized once and never grown: ODBC keeps the addresses of each slot's bytes and indicator
        // until SQLExecute, and a reallocation would move the indicators.
        std::vector<Storage> storage(std::size_t(params.size()));
        for (qsizetype i = 0; i < params.size(); ++i) {
            const Value& v = params[i];
            Storage& slot = storage[std::size_t(i)];
            // The starting values are those for text, so the Text case sets only its bytes and
            // size.
            SQLSMALLINT cType = SQL_C_WCHAR, sqlType = SQL_WVARCHAR, decimals = 0;
            SQLULEN size = 1;
            // Copies the value's memory as it is into the slot, so the struct or number passed
            // must match the C type set beside it.
            const auto raw = [&slot](const auto& data) {
                slot.bytes = QByteArray(reinterpret_cast<const char*>(&data), sizeof data);
            };
            switch (v.type()) {
            case ValueType::Null:
                // A NULL has no type of its own here, so it is sent as VARCHAR and the server
                // converts it. Only the indicator tells the driver that it is NULL; the single
                // byte just gives the binding an address.
                cType = SQL_C_CHAR;
                sqlType = SQL_VARCHAR;
                slot.indicator = SQL_NULL_DATA;
                slot.bytes = QByteArray(1, '\0');
                break;
            case ValueType::Integer:
                cType = SQL_C_SBIGINT;
                sqlType = SQL_BIGINT;
                raw(v.asInt());
                break;
            case ValueType::Decimal: {
                const Decimal d = v.asDecimal();
                cType = SQL_C_CHAR;
                sqlType = SQL_DECIMAL;
                // 38 digits is the largest precision of SQL Server's DECIMAL, so the declared size
                // does not depend on the value. The scale is the value's own, and the digits go as
                // text to stay exact.
                size = 38;
                decimals = SQLSMALLINT(d.scale);
                slot.bytes = d.toString().toLatin1();
                break;
            }
            case ValueType::Double:
                cType = SQL_C_DOUBLE;
                sqlType = SQL_DOUBLE;
                raw(v.asDouble());
                break;
            case ValueType::Text: {
                const QString text = v.asString();
                slot.bytes =
                    QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
                // Sizes count characters, not bytes: "abc" has size 3 and 6 bytes. An empty text
                // still declares 1, since drivers may refuse a column size of 0.
                size = SQLULEN(std::max<qsizetype>(text.size(), 1));
                break;
            }
            case ValueType::Date: {
                const QDate d = v.asDate();
                cType = SQL_C_TYPE_DATE;
                sqlType = SQL_TYPE_DATE;
                size = 10;
                raw(SQL_DATE_STRUCT{SQLSMALLINT(d.year()), SQLUSMALLINT(d.month()),
                                    SQLUSMALLINT(d.day())});
                break;
            }
            case ValueType::Time: {
                const QTime t = v.asTime();
                cType = SQL_C_TYPE_TIME;
                sqlType = SQL_TYPE_TIME;
                size = 8;
                raw(SQL_TIME_STRUCT{SQLUSMALLINT(t.hour()), SQLUSMALLINT(t.minute()),
                                    SQLUSMALLINT(t.second())});
                break;
            }
            case ValueType::DateTime: {
                const QDateTime dt = v.asDateTime();
                cType = SQL_C_TYPE_TIMESTAMP;
                sqlType = SQL_TYPE_TIMESTAMP;
                // The size is the length of the value written out: 10 for the date, 1 for the
                // space, 8 for the time and 4 for ".123" make 23. The three decimals are the
                // milliseconds that QTime holds.
                size = 23;
                decimals = 3;
                raw(SQL_TIMESTAMP_STRUCT{
                    SQLSMALLINT(dt.date().year()), SQLUSMALLINT(dt.date().month()),
                    SQLUSMALLINT(dt.date().day()), SQLUSMALLINT(dt.time().hour()),
                    SQLUSMALLINT(dt.time().minute()), SQLUSMALLINT(dt.time().second()),
                    SQLUINTEGER(dt.time().msec()) * 1000000});
                break;
            }
            case ValueType::Boolean:
                cType = SQL_C_BIT;
                sqlType = SQL_BIT;
                raw(static_cast<unsigned char>(v.asBool() ? 1 : 0));
                break;
            case ValueType::Bytes:
                cType = SQL_C_BINARY;
                sqlType = SQL_VARBINARY;
                slot.bytes = v.asBytes();
                size = SQLULEN(std::max<qsizetype>(slot.bytes.size(), 1));
                break;
            }
            // Must come before the filling below: an empty text or byte array has to keep
            // indicator 0, or the two zero bytes would be sent as its content.
            if (!v.isNull())
                slot.indicator = SQLLEN(slot.bytes.size());
            if (slot.bytes.isEmpty())
                slot.bytes = QByteArray(2, '\0'); // a valid pointer for an empty text
            check(odbc().SQLBindParameter(m_statement, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, cType,
                                          sqlType, size, decimals, slot.bytes.data(),
                                          SQLLEN(slot.bytes.size()), &slot.indicator),
                  SQL_HANDLE_STMT, m_statement, m_sql);
        }
        // The driver reads the bound values during this call, so storage may end when the function
        // returns.
        const SQLRETURN rc = odbc().SQLExecute(m_statement);
        check(rc, SQL_HANDLE_STMT, m_statement, m_sql);
    }

    std::shared_ptr<const bool> m_connected;
    QString m_sql;
    SQLHSTMT m_statement = SQL_NULL_HSTMT;
    int m_parameterCount = 0;
    QList<ColumnInfo> m_columns;
    std::vector<SQLSMALLINT> m_sqlTypes;
};

// Owns the environment and the one connection. Outside begin() each statement commits by itself;
// begin() turns that off until end() commits or rolls back. Statements share m_alive with the
// session, so one that its owner keeps too long learns that its handle is gone. Not made for use
// by several threads at once: nothing here is locked.
class OdbcSession : public Session {
public:
    OdbcSession(const QString& connectionString, int loginTimeoutSeconds) {
        check(odbc().SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_environment),
              SQL_HANDLE_ENV, SQL_NULL_HANDLE);
        try {
            // The version has to be set before a connection can be allocated from the environment;
            // without it the next call fails with a sequence error.
            check(odbc().SQLSetEnvAttr(m_environment, SQL_ATTR_ODBC_VERSION,
                                       reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                  SQL_HANDLE_ENV, m_environment);
            check(odbc().SQLAllocHandle(SQL_HANDLE_DBC, m_environment, &m_connection),
                  SQL_HANDLE_ENV, m_environment);
            const auto seconds = reinterpret_cast<SQLPOINTER>(SQLULEN(loginTimeoutSeconds));
            // Set before connecting, because the login time-out acts on the connection attempt
            // itself. The same number of seconds then limits the requests on the open connection
            // where the driver supports it.
            check(odbc().SQLSetConnectAttr(m_connection, SQL_ATTR_LOGIN_TIMEOUT, seconds, 0),
                  SQL_HANDLE_DBC, m_connection);
            check(odbc().SQLSetConnectAttr(m_connection, SQL_ATTR_CONNECTION_TIMEOUT, seconds, 0),
                  SQL_HANDLE_DBC, m_connection);
            const std::u16string text = connectionString.toStdU16String();
            // SQL_DRIVER_NOPROMPT makes an incomplete connection string fail with an error instead
            // of letting the driver open a dialogue of its own.
            check(odbc().SQLDriverConnectW(
                      m_connection, nullptr,
                      reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(text.c_str())),
                      SQLSMALLINT(text.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
                  SQL_HANDLE_DBC, m_connection);
            // From here release() must disconnect before it frees the handle; a failure in the
            // next steps already depends on this flag.
            m_connected = true;
            check(odbc().SQLSetConnectAttr(m_connection, SQL_ATTR_TXN_ISOLATION,
                                           reinterpret_cast<SQLPOINTER>(SQL_TXN_READ_COMMITTED), 0),
                  SQL_HANDLE_DBC, m_connection);
            m_dbms = dbmsOf(m_connection);
        } catch (...) {
            // A constructor that throws never runs its destructor, so the handles taken so far are
            // given back here.
            release();
            throw;
        }
    }
    ~OdbcSession() override {
        // An open transaction would make the disconnect fail, so it is ended first. The result is
        // not checked because a destructor must not throw.
        if (m_inTransaction)
            odbc().SQLEndTran(SQL_HANDLE_DBC, m_connection, SQL_ROLLBACK);
        release();
    }

    void begin(const TransactionOptions& options) override {
        if (m_inTransaction)
            throw Platform::Failure(QStringLiteral("Já existe uma transação ativa nesta conexão."));
        // The flag follows the call: if the mode cannot be changed, the session still counts as
        // having no transaction, and end() will do nothing.
        setAutocommit(false);
        m_inTransaction = true;
        m_noWait = options.noWait;
        try {
            // SET LOCAL lasts until the transaction ends, so it has to come after autocommit is
            // off, and before the reservations that it limits. With 5 seconds the text is
            // "lock_timeout = '5s'". For SQL Server, reserve() passes the time with each request
            // instead.
            if (m_dbms == Dbms::PostgreSql && options.lockTimeoutSeconds > 0)
                run(QStringLiteral("SET LOCAL lock_timeout = '%1s'")
                        .arg(options.lockTimeoutSeconds));
            // Reservations are taken in the order of the list. Two programs that reserve the same
            // tables in opposite orders can block each other, so callers should keep one order.
            for (const QString& table : options.reservedTables)
                reserve(table, options.lockTimeoutSeconds);
        } catch (...) {
            // A reservation that fails undoes the ones before it, so begin() either leaves a
            // transaction with all of its tables reserved or none at all.
            end(SQL_ROLLBACK);
            throw;
        }
    }

    std::optional<Row> lockRow(const QString& table, const QString& keyColumn, const Value& key,
                               const QStringList& columns) override {
        // Reads one row and keeps it locked until the transaction ends. Call it after begin():
        // with autocommit on, the lock would go with the statement. Only the key is bound as a
        // parameter; the table and column names become part of the SQL, since a parameter cannot
        // stand for a name.
        const QString list = columns.join(QStringLiteral(", "));
        QString sql;
        switch (m_dbms) {
        case Dbms::SqlServer:
            sql = QStringLiteral("SELECT ") % list % QStringLiteral(" FROM ") % table %
                  QStringLiteral(" WITH (UPDLOCK, ROWLOCK) WHERE ") % keyColumn %
                  QStringLiteral(" = ?");
            break;
        case Dbms::Sqlite:
            // No row locks: the database's write lock, which a write of nothing takes.
            run(QStringLiteral("DELETE FROM ") % table % QStringLiteral(" WHERE 1 = 0"));
            sql = QStringLiteral("SELECT ") % list % QStringLiteral(" FROM ") % table %
                  QStringLiteral(" WHERE ") % keyColumn % QStringLiteral(" = ?");
            break;
        case Dbms::PostgreSql:
        case Dbms::Other:
            // NOWAIT is added only for PostgreSQL, because an unknown server might not accept it;
            // there m_noWait has no effect and the statement waits as the server decides.
            sql = QStringLiteral("SELECT ") % list % QStringLiteral(" FROM ") % table %
                  QStringLiteral(" WHERE ") % keyColumn % QStringLiteral(" = ? FOR UPDATE") %
                  (m_noWait && m_dbms == Dbms::PostgreSql ? QStringLiteral(" NOWAIT") : QString());
            break;
        }
        // SQL Server's wait for a lock is the session's: none for this statement alone.
        const bool noWaitHere = m_noWait && m_dbms == Dbms::SqlServer;
        if (noWaitHere)
            run(QStringLiteral("SET LOCK_TIMEOUT 0"));
        // Puts the session's normal endless wait back on every way out, including the exception
        // for a row that is locked. It is declared before the statement and the cursor, so it runs
        // after both are destroyed and their result is closed. Errors are swallowed because an
        // exception that leaves a destructor during another one ends the program.
        struct Restore {
            OdbcSession* session;
            bool active;
            ~Restore() {
                if (active) {
                    try {
                        session->run(QStringLiteral("SET LOCK_TIMEOUT -1"));
                    } catch (...) {
                    }
                }
            }
        } restore{this, noWaitHere};
        OdbcStatement statement(m_connection, sql, m_alive);
        auto cursor = statement.openCursor({key});
        Row row;
        // No row means that the key does not exist. A row held by someone else is not reported
        // this way: it arrives as LockConflict from openCursor() or fetch().
        if (!cursor->fetch(row))
            return std::nullopt;
        return row;
    }
    void commit() override { end(SQL_COMMIT); }
    void rollback() override { end(SQL_ROLLBACK); }
    bool inTransaction() const override { return m_inTransaction; }

    std::unique_ptr<PreparedStatement> prepare(const QString& sql) override {
        return std::make_unique<OdbcStatement>(m_connection, sql, m_alive);
    }

    std::optional<TableDescription> describeTable(const QString& name) override {
        QStringList keys; // catalogue, schema and name of each table found
        QList<TableDescription> found;
        // A server may keep the name in another case than the caller wrote, so each spelling is
        // looked up and the results are collected before pickTable() chooses.
        for (const QString& spelling : spellingsOf(name)) {
            if (!spelling.isEmpty())
                columnsOf(spelling, keys, found);
        }
        return pickTable(found, name);
    }

private:
    // Appends the tables that SQLColumns lists for the name, one per schema, with their columns.
    // The name is a search pattern there ("_" stands for any character), so only rows whose
    // table name is the name itself (in any case) are taken.
    void columnsOf(const QString& name, QStringList& keys, QList<TableDescription>& found) {
        SQLHSTMT statement = SQL_NULL_HSTMT;
        check(odbc().SQLAllocHandle(SQL_HANDLE_STMT, m_connection, &statement), SQL_HANDLE_DBC,
              m_connection);
        // Frees the statement on every way out, including the exceptions of the checks below.
        struct Free {
            SQLHSTMT s;
            ~Free() { odbc().SQLFreeHandle(SQL_HANDLE_STMT, s); }
        } free{statement};
        std::u16string pattern = name.toStdU16String();
        check(odbc().SQLColumnsW(statement, nullptr, 0, nullptr, 0,
                                 reinterpret_cast<SQLWCHAR*>(pattern.data()),
                                 SQLSMALLINT(pattern.size()), nullptr, 0),
              SQL_HANDLE_STMT, statement);
        const auto text = [statement](SQLUSMALLINT column) {
            SQLWCHAR buffer[512];
            SQLLEN indicator = 0;
            check(odbc().SQLGetData(statement, column, SQL_C_WCHAR, buffer, sizeof buffer,
                                    &indicator),
                  SQL_HANDLE_STMT, statement);
            // A length that the driver does not know is negative too and gives an empty text here.
            // Longer texts are cut to the 511 units that fit before the terminator.
            if (indicator == SQL_NULL_DATA || indicator < 0)
                return QString();
            const qsizetype units =
                std::min<qsizetype>(indicator / qsizetype(sizeof(SQLWCHAR)), std::size(buffer) - 1);
            return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), units);
        };
        // Rows come ordered by catalogue, schema and table; a table that an earlier spelling
        // found already is not taken twice.
        const qsizetype before = keys.size();
        for (;;) {
            const SQLRETURN rc = odbc().SQLFetch(statement);
            if (rc == SQL_NO_DATA)
                break;
            check(rc, SQL_HANDLE_STMT, statement);
            // The columns have their places from the ODBC standard. The declarations run from left
            // to right, which keeps the reads in rising order as SQLGetData needs; as arguments of
            // a single call the order would not be guaranteed.
            const QString catalog = text(1), schema = text(2), table = text(3), column = text(4);
            if (table.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            // The separator keeps different names apart: without it, schema "ab" with table "c"
            // and schema "a" with table "bc" would give the same key.
            const QString key = catalog + u'\x1f' + schema + u'\x1f' + table;
            const qsizetype index = keys.indexOf(key);
            // If the first spelling found one table, before is 1 in the second call; the same
            // table has index 0 and is skipped, so its columns are not added twice. A table first
            // met in this call has an index of at least 1, and its further columns are still
            // taken.
            if (index >= 0 && index < before)
                continue;
            SQLSMALLINT nullable = SQL_NULLABLE_UNKNOWN;
            SQLLEN indicator = 0;
            check(odbc().SQLGetData(statement, 11, SQL_C_SSHORT, &nullable, sizeof nullable,
                                    &indicator),
                  SQL_HANDLE_STMT, statement);
            if (index < 0) {
                // The two lists grow together: the position of a key is the position of its table
                // in found, which the append below relies on.
                keys.append(key);
                found.append(TableDescription{table, {}});
            }
            found[keys.indexOf(key)].columns.append(
                TableColumn{column, nullable != SQL_NO_NULLS, false});
        }
    }

    static Dbms dbmsOf(SQLHDBC connection) {
        SQLWCHAR name[128] = {};
        SQLSMALLINT length = 0;
        // Can be asked only on an open connection. A driver that does not answer is treated as
        // Other, which gets the common FOR UPDATE and LOCK TABLE forms.
        if (!SQL_SUCCEEDED(
                odbc().SQLGetInfoW(connection, SQL_DBMS_NAME, name, sizeof name, &length)))
            return Dbms::Other;
        const QString dbms = QString::fromUtf16(reinterpret_cast<const char16_t*>(name));
        // A part of the name is enough, in any case: "Microsoft SQL Server" matches too.
        if (dbms.contains(QLatin1String("SQL Server"), Qt::CaseInsensitive))
            return Dbms::SqlServer;
        if (dbms.contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive))
            return Dbms::PostgreSql;
        if (dbms.contains(QLatin1String("SQLite"), Qt::CaseInsensitive))
            return Dbms::Sqlite;
        return Dbms::Other;
    }

    // For statements without a result that the session needs itself; the temporary statement is
    // freed at the end of the line.
    void run(const QString& sql, const Params& params = {}) {
        OdbcStatement(m_connection, sql, m_alive).execute(params);
    }

    // Keeps the table's other reservers out until the transaction ends (see TransactionOptions).
    void reserve(const QString& table, int timeoutSeconds) {
        switch (m_dbms) {
        case Dbms::SqlServer:
            // An application lock, not a table lock: readers of the table go on.
            try {
                // The lock belongs to the transaction, so commit or rollback releases it. It holds
                // back only those who ask for the same resource, so every program must write the
                // name alike; upper case makes "Pedidos" and "PEDIDOS" one lock. The time is in
                // milliseconds: 5 seconds give 5000, and 0 gives -1, which waits without limit.
                run(QStringLiteral(
                        "DECLARE @r INT; EXEC @r = sp_getapplock @Resource = ?, "
                        "@LockMode = 'Exclusive', @LockOwner = 'Transaction', @LockTimeout = ?; "
                        "IF @r < 0 RAISERROR('Tempo esgotado esperando a reserva da tabela.', 16, "
                        "1)"),
                    {Value(QStringLiteral("Corvana.") + table.toUpper()),
                     Value(qint64(timeoutSeconds > 0 ? timeoutSeconds * 1000 : -1))});
            } catch (const LockConflict&) {
                throw;
            } catch (const Platform::Failure& failure) {
                // The procedure reports a refusal as a negative result, not as an error. The batch
                // turns it into an error whose number isLockConflict() does not know, so it is
                // recognised by its text; the words here must stay part of the RAISERROR message
                // above.
                if (failure.text().contains(QLatin1String("reserva da tabela")))
                    throw LockConflict(failure.text());
                throw;
            }
            break;
        case Dbms::PostgreSql:
        case Dbms::Other:
            // This mode conflicts with itself and with writers, but not with plain reads, so the
            // table can still be read while it is reserved.
            run(QStringLiteral("LOCK TABLE ") % table %
                QStringLiteral(" IN SHARE ROW EXCLUSIVE MODE"));
            break;
        case Dbms::Sqlite:
            // Deletes nothing, but takes SQLite's write lock. That lock covers the whole database,
            // so other writers wait whichever table they want.
            run(QStringLiteral("DELETE FROM ") % table % QStringLiteral(" WHERE 1 = 0"));
            break;
        }
    }

    void setAutocommit(bool on) {
        check(odbc().SQLSetConnectAttr(
                  m_connection, SQL_ATTR_AUTOCOMMIT,
                  reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0),
              SQL_HANDLE_DBC, m_connection);
    }

    void end(SQLSMALLINT completion) {
        // A commit or rollback without a transaction does nothing and is no error.
        if (!m_inTransaction)
            return;
        // If the commit fails, the exception leaves m_inTransaction true, so the caller can still
        // roll back, and otherwise the destructor does.
        check(odbc().SQLEndTran(SQL_HANDLE_DBC, m_connection, completion), SQL_HANDLE_DBC,
              m_connection);
        m_inTransaction = false;
        // Must come after SQLEndTran: switching autocommit on while a transaction is open commits
        // it, which would turn a rollback into a commit.
        setAutocommit(true);
    }

    void release() {
        *m_alive = false;
        // The handles go from the inside out, as ODBC demands: disconnect, which also frees the
        // statements, then the connection, then the environment. m_alive is already false by then,
        // so no statement or cursor touches its handle afterwards. Setting the handles to null
        // makes a second call harmless.
        if (m_connection != SQL_NULL_HDBC) {
            if (m_connected)
                odbc().SQLDisconnect(m_connection);
            odbc().SQLFreeHandle(SQL_HANDLE_DBC, m_connection);
            m_connection = SQL_NULL_HDBC;
        }
        if (m_environment != SQL_NULL_HENV) {
            odbc().SQLFreeHandle(SQL_HANDLE_ENV, m_environment);
            m_environment = SQL_NULL_HENV;
        }
    }

    SQLHENV m_environment = SQL_NULL_HENV;
    SQLHDBC m_connection = SQL_NULL_HDBC;
    // Says whether SQLDriverConnectW succeeded, for release() alone. The member of the same name
    // in statements and cursors is another thing: it shares m_alive below.
    bool m_connected = false;
    bool m_inTransaction = false;
    // Kept from the options of begin() for the later calls of lockRow().
    bool m_noWait = false;
    Dbms m_dbms = Dbms::Other;
    // Shared so that it outlives the session: a statement destroyed later still reads a valid
    // flag.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace

QString sqlServerConnectionString(const ParamMap& params, int loginTimeoutSeconds) {
    // "host", "host,port" (the SQL Server way of naming a port) or "host\instance".
    QString host = params.value(QStringLiteral("HOSTNAME")).trimmed();
    QString port = QStringLiteral("1433");
    const qsizetype comma = host.indexOf(u',');
    if (comma >= 0) {
        // "db1, 1500" gives host "db1" and port "1500". "db1," leaves an empty port, which is not
        // a number and is refused, instead of quietly falling back to 1433.
        port = host.mid(comma + 1).trimmed();
        host = host.left(comma).trimmed();
        bool ok = false;
        const int number = port.toInt(&ok);
        if (!ok || number < 1 || number > 65535)
            throw Platform::Failure(QStringLiteral("Porta inválida no nome do servidor: ") % port %
                                    u'.');
    }
    if (host.isEmpty())
        throw Platform::Failure(QStringLiteral("O servidor SQL Server não foi informado."));
    QStringList parts{
        QStringLiteral("DRIVER=") + attribute(driverLibrary()),
        QStringLiteral("SERVER=") + attribute(host),
    };
    // A named instance finds its port through the server's browser service.
    if (!host.contains(u'\\'))
        parts << QStringLiteral("PORT=") + port;
    // Without a database the attribute is left out, and the server uses the login's default one.
    const QString database = params.value(QStringLiteral("DATABASE"));
    if (!database.isEmpty())
        parts << QStringLiteral("DATABASE=") + attribute(database);
    // Texts that come from the user go through attribute(). The port needs no braces, since it is
    // either the default or was checked to be a number.
    parts << QStringLiteral("UID=") + attribute(params.value(QStringLiteral("USER_NAME")))
          << QStringLiteral("PWD=") + attribute(params.value(QStringLiteral("PASSWORD")))
          << QStringLiteral("TDS_Version=7.3") << QStringLiteral("ClientCharset=UTF-8")
          << QStringLiteral("LoginTimeout=%1").arg(loginTimeoutSeconds)
          << QStringLiteral("APP=Integrador Corvana");
    return parts.join(u';');
}

std::unique_ptr<Session> openSqlServer(const ParamMap& params, int loginTimeoutSeconds) {
    // The time-out is given twice: inside the text for the FreeTDS driver, and to the session,
    // which sets it as connection attributes.
    return std::make_unique<OdbcSession>(sqlServerConnectionString(params, loginTimeoutSeconds),
                                         loginTimeoutSeconds);
}

std::unique_ptr<Session> openOdbc(const QString& connectionString, int loginTimeoutSeconds) {
    // The text is only checked for being blank and then goes to the driver manager as the user
    // wrote it; which server answers is found out after connecting, by dbmsOf().
    if (connectionString.trimmed().isEmpty())
        throw Platform::Failure(QStringLiteral("A conexão ODBC não tem texto de conexão."));
    return std::make_unique<OdbcSession>(connectionString, loginTimeoutSeconds);
}

} // namespace Database::Detail
