/*
 * Stores trip sends in a SQLite file, calling the library through functions looked up at run time.
 * The constructor opens the file, prepares the schema and deletes old rows; after that, begin()
 * inserts a row and returns the id by which answered(), recorded() and discard() change or remove
 * it. latest() and recent() select the same column list, which Statement::send() reads back by
 * position. A failed prepare, bind or step throws a Platform::Failure that carries the journal's
 * path.
 */
#include "trips/SendJournal.h"

#include "platform/Clock.h"
#include "platform/Failure.h"
#include "platform/SharedLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace {

// libsqlite3 is opened at the first send, not with the program: the main window needs no
// journal to appear.
struct SqliteApi {
    // decltype takes the signature from sqlite3.h without needing the symbol at link time. The
    // name strings in the constructor are matched by hand, so a wrong one would pair a pointer
    // with another function's signature.
    decltype(&::sqlite3_open_v2) open;
    decltype(&::sqlite3_close_v2) close;
    decltype(&::sqlite3_errmsg) errmsg;
    decltype(&::sqlite3_exec) exec;
    decltype(&::sqlite3_free) free;
    decltype(&::sqlite3_busy_timeout) busyTimeout;
    decltype(&::sqlite3_prepare_v2) prepare;
    decltype(&::sqlite3_finalize) finalize;
    decltype(&::sqlite3_bind_int64) bindInt64;
    decltype(&::sqlite3_bind_text) bindText;
    decltype(&::sqlite3_step) step;
    decltype(&::sqlite3_column_int64) columnInt64;
    decltype(&::sqlite3_column_text) columnText;
    decltype(&::sqlite3_column_bytes) columnBytes;
    decltype(&::sqlite3_last_insert_rowid) lastInsertRowid;

    explicit SqliteApi(Platform::SharedLibrary& library)
        : open(library.function<decltype(open)>("sqlite3_open_v2")),
          close(library.function<decltype(close)>("sqlite3_close_v2")),
          errmsg(library.function<decltype(errmsg)>("sqlite3_errmsg")),
          exec(library.function<decltype(exec)>("sqlite3_exec")),
          free(library.function<decltype(free)>("sqlite3_free")),
          busyTimeout(library.function<decltype(busyTimeout)>("sqlite3_busy_timeout")),
          prepare(library.function<decltype(prepare)>("sqlite3_prepare_v2")),
          finalize(library.function<decltype(finalize)>("sqlite3_finalize")),
          bindInt64(library.function<decltype(bindInt64)>("sqlite3_bind_int64")),
          bindText(library.function<decltype(bindText)>("sqlite3_bind_text")),
          step(library.function<decltype(step)>("sqlite3_step")),
          columnInt64(library.function<decltype(columnInt64)>("sqlite3_column_int64")),
          columnText(library.function<decltype(columnText)>("sqlite3_column_text")),
          columnBytes(library.function<decltype(columnBytes)>("sqlite3_column_bytes")),
          lastInsertRowid(
              library.function<decltype(lastInsertRowid)>("sqlite3_last_insert_rowid")) {}
};

// Both statics are built on the first call, the library first because the api takes its pointers
// from it. The initialization is thread-safe, and if it throws, the next call tries again.
const SqliteApi& sqlite() {
    static Platform::SharedLibrary library(CORVANA_SQLITE_SONAME,
                                           QStringLiteral("o diário de envios (SQLite)"));
    static const SqliteApi api(library);
    return api;
}

[[noreturn]] void fail(const QString& path, const QString& reason) {
    throw Platform::Failure(QStringLiteral("Diário de envios %1: %2").arg(path, reason));
}

// The schema's version lives in user_version; a later version adds its changes after these.
const char* const schema = R"(
CREATE TABLE IF NOT EXISTS envios (
  id       INTEGER PRIMARY KEY,
  banco    TEXT    NOT NULL,
  viagem   INTEGER NOT NULL,
  data     TEXT    NOT NULL,
  rota     INTEGER NOT NULL,
  placa    TEXT    NOT NULL,
  hash     TEXT    NOT NULL,
  quando   INTEGER NOT NULL,
  estado   TEXT    NOT NULL CHECK (estado IN ('enviando', 'respondida', 'gravada')),
  pedidos  TEXT    NOT NULL,
  resposta TEXT
);
CREATE INDEX IF NOT EXISTS envios_viagem ON envios (viagem, data, rota, placa, banco);
CREATE INDEX IF NOT EXISTS envios_quando ON envios (quando);
PRAGMA user_version = 1;
)";

// The order is a contract with Statement::send(): id is column 0 and resposta column 10. The
// trailing space lets callers append their WHERE or ORDER BY.
const char* const columns =
    "SELECT id, banco, viagem, data, rota, placa, hash, quando, estado, pedidos, resposta "
    "FROM envios ";

// One prepared statement, finalized when it goes out of scope.
class Statement {
public:
    // The path is held by reference and must outlive the statement; the journal passes its own
    // m_path. If prepare fails the destructor does not run, but SQLite leaves the statement null
    // then, so nothing leaks.
    Statement(sqlite3* db, const QString& path, const char* sql) : m_db(db), m_path(path) {
        if (sqlite().prepare(db, sql, -1, &m_statement, nullptr) != SQLITE_OK)
            fail(m_path, QString::fromUtf8(sqlite().errmsg(db)));
    }
    ~Statement() { sqlite().finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters count from 1, while the columns read below count from 0. Returning the statement
    // lets the binds be chained up to step().
    Statement& bind(int index, qint64 value) {
        check(sqlite().bindInt64(m_statement, index, value));
        return *this;
    }
    Statement& bind(int index, const QString& value) {
        const QByteArray utf8 = value.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, which is needed because
        // utf8 is gone once bind() returns. The length is in bytes: "São" passes 4. An empty or
        // null QString is bound as empty text, not as NULL, so the NOT NULL columns accept it.
        check(sqlite().bindText(m_statement, index, utf8.constData(), int(utf8.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    // True while there is a row to read; false once done.
    bool step() {
        // An INSERT, UPDATE or DELETE here yields no rows, so a single step() runs it whole and
        // returns false.
        const int result = sqlite().step(m_statement);
        if (result == SQLITE_ROW)
            return true;
        if (result != SQLITE_DONE)
            fail(m_path, QString::fromUtf8(sqlite().errmsg(m_db)));
        return false;
    }
    qint64 integer(int column) const { return sqlite().columnInt64(m_statement, column); }
    QString text(int column) const {
        // The text is fetched before its length because columnBytes then counts the UTF-8 that
        // columnText produced. A NULL column, such as resposta before the answer, gives a null
        // pointer with length 0 and so an empty string.
        const auto* bytes = reinterpret_cast<const char*>(sqlite().columnText(m_statement, column));
        return QString::fromUtf8(bytes, sqlite().columnBytes(m_statement, column));
    }

    // Valid only after step() returned true, and only for a query that starts with the shared
    // column list.
    SendJournal::Send send() const {
        SendJournal::Send row;
        row.id = integer(0);
        row.banco = text(1);
        row.viagem = integer(2);
        row.data = QDate::fromString(text(3), Qt::ISODate);
        row.rota = int32_t(integer(4));
        row.placa = text(5);
        row.hash = text(6);
        row.quando = QDateTime::fromMSecsSinceEpoch(integer(7));
        row.estado = text(8);
        // Splitting an empty text would give a list with one empty entry, so the list is left
        // empty instead. "101\n102" gives back two numbers; a number must therefore never contain
        // a line break.
        const QString pedidos = text(9);
        if (!pedidos.isEmpty())
            row.pedidos = pedidos.split(QLatin1Char('\n'));
        row.resposta = text(10);
        return row;
    }

private:
    void check(int result) const {
        if (result != SQLITE_OK)
            fail(m_path, QString::fromUtf8(sqlite().errmsg(m_db)));
    }

    sqlite3* m_db;
    const QString& m_path;
    sqlite3_stmt* m_statement = nullptr;
};

} // namespace

QString SendJournal::defaultPath() {
    // qgetenv returns an empty array for an unset variable as well as for an empty one, so both
    // fall back to HOME.
    QByteArray base = qgetenv("XDG_DATA_HOME");
    if (base.isEmpty())
        base = qgetenv("HOME") + "/.local/share";
    return QFile::decodeName(base) + QStringLiteral("/IntegradorCorvana/envios.db");
}

SendJournal::SendJournal(const QString& path) : m_path(path) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        fail(m_path, QStringLiteral("não foi possível criar a pasta."));
    // What the journal keeps (plates, order numbers, the service's answers) is the user's.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QByteArray name = QFile::encodeName(path);
    const int opened =
        sqlite().open(name.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // SQLite can hand back a connection even when the open fails; it holds the error message and
    // must still be closed. The message is copied first because closing frees it. Closing a null
    // connection does nothing.
    if (opened != SQLITE_OK) {
        const QString reason = m_db ? QString::fromUtf8(sqlite().errmsg(m_db))
                                    : QStringLiteral("não foi possível abrir o arquivo.");
        sqlite().close(m_db);
        m_db = nullptr;
        fail(m_path, reason);
    }
    // The destructor does not run for an object whose constructor throws, so a failure from here
    // on has to close the connection in the catch block.
    try {
        // The program and integrador-cli may use the journal at the same moment.
        sqlite().busyTimeout(m_db, 5000);
        // The timeout is set first so that the schema and the pruning can also wait for a lock
        // held by the other program. No transaction is opened in this class, so every later write
        // commits by itself and is synced under FULL.
        execute("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;");
        execute(schema);
        // The age counts from the start of the send, whatever state the row is in. A row exactly
        // KeepDays old is still kept.
        Statement prune(m_db, m_path, "DELETE FROM envios WHERE quando < ?");
        prune.bind(1, Platform::Clock::now().addDays(-KeepDays).toMSecsSinceEpoch()).step();
    } catch (...) {
        sqlite().close(m_db);
        m_db = nullptr;
        throw;
    }
}

SendJournal::~SendJournal() {
    if (m_db)
        sqlite().close(m_db);
}

void SendJournal::execute(const char* sql) {
    char* error = nullptr;
    // exec runs the statements of the text in turn and stops at the first that fails. Its message
    // is allocated by SQLite, so it is copied and then freed before fail() throws.
    if (sqlite().exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const QString reason =
            error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite().errmsg(m_db));
        sqlite().free(error);
        fail(m_path, reason);
    }
}

// Only the five fields that identify a trip are read from the argument. SQLite numbers a new row
// one above the largest id present, so the highest id is the latest send even when two have the
// same time.
std::optional<SendJournal::Send> SendJournal::latest(const Send& trip) {
    const QByteArray sql = QByteArray(columns) +
                           "WHERE viagem = ? AND data = ? AND rota = ? AND placa = ? AND "
                           "banco = ? ORDER BY id DESC LIMIT 1";
    Statement query(m_db, m_path, sql.constData());
    query.bind(1, trip.viagem)
        .bind(2, trip.data.toString(Qt::ISODate))
        .bind(3, qint64(trip.rota))
        .bind(4, trip.placa)
        .bind(5, trip.banco);
    if (!query.step())
        return std::nullopt;
    return query.send();
}

// The id, estado and resposta of the argument are ignored: SQLite assigns the id, the SQL fixes
// the state, and resposta stays NULL. The date is written in the same ISO format that latest()
// compares with, and a change to one alone would stop the match.
qint64 SendJournal::begin(const Send& send) {
    Statement insert(m_db, m_path,
                     "INSERT INTO envios (banco, viagem, data, rota, placa, hash, quando, estado, "
                     "pedidos) VALUES (?, ?, ?, ?, ?, ?, ?, 'enviando', ?)");
    insert.bind(1, send.banco)
        .bind(2, send.viagem)
        .bind(3, send.data.toString(Qt::ISODate))
        .bind(4, qint64(send.rota))
        .bind(5, send.placa)
        .bind(6, send.hash)
        .bind(7, send.quando.toMSecsSinceEpoch())
        .bind(8, send.pedidos.join(QLatin1Char('\n')))
        .step();
    // The value belongs to this connection, so an insert by the other program in between does not
    // alter it.
    return sqlite().lastInsertRowid(m_db);
}

// A null answer leaves resposta untouched, so recorded() keeps the text that answered() stored. An
// id without a row updates nothing and raises no error.
void SendJournal::setState(qint64 id, const QString& state, const QString* answer) {
    if (answer) {
        Statement update(m_db, m_path, "UPDATE envios SET estado = ?, resposta = ? WHERE id = ?");
        update.bind(1, state).bind(2, *answer).bind(3, id).step();
    } else {
        Statement update(m_db, m_path, "UPDATE envios SET estado = ? WHERE id = ?");
        update.bind(1, state).bind(2, id).step();
    }
}

void SendJournal::answered(qint64 id, const QString& answer) {
    setState(id, Respondida, &answer);
}

void SendJournal::recorded(qint64 id) {
    setState(id, Gravada, nullptr);
}

// The id must not be used afterwards, since SQLite may give it out again: with rows 6 and 7
// stored, discarding 7 makes the next begin() return 7.
void SendJournal::discard(qint64 id) {
    Statement remove(m_db, m_path, "DELETE FROM envios WHERE id = ?");
    remove.bind(1, id).step();
}

// A count of 0 gives an empty list, while SQLite takes a negative LIMIT as no limit and returns
// all rows.
QList<SendJournal::Send> SendJournal::recent(int count) {
    const QByteArray sql = QByteArray(columns) + "ORDER BY id DESC LIMIT ?";
    Statement query(m_db, m_path, sql.constData());
    query.bind(1, qint64(count));
    QList<Send> sends;
    while (query.step())
        sends << query.send();
    return sends;
}
