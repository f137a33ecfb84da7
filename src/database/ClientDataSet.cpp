/*
 * Keeps the rows of one query in memory, lets them be edited and writes the changes back in one
 * transaction. open() stores each row twice in a Record, as current and as original values; an
 * empty original marks a row inserted here. Edits go to m_editBuffer and reach the record in
 * post(), while m_pending and m_deleted remember what applyUpdates() has yet to write. target()
 * works out which table and columns can be written, and applyOne() finds a row again by the values
 * first read. Resets, insertions and removals of rows run between a begin and an end signal.
 */
#include "database/ClientDataSet.h"

#include "platform/Failure.h"

#include <algorithm>

namespace Database {

namespace {

// Doubles embedded quotes, so A"B becomes "A""B". Standard SQL matches a name in double quotes by
// its exact spelling, which is why the callers pass the catalogue's names from target() and not
// those of the query.
QString quoted(const QString& identifier) {
    QString name = identifier;
    name.replace(u'"', QStringLiteral("\"\""));
    return u'"' + name + u'"';
}

// Gives the form under which m_displayOnly and m_required hold column names, so that placa and
// PLACA meet as one entry. Filling and lookup must both go through it.
QString normalized(const QString& name) {
    return name.trimmed().toUpper();
}

// Raised by applyOne() when an update or deletion does not hit exactly one row, which is how a
// change made by another user since the row was read comes to light.
Platform::Failure notFound() {
    return Platform::Failure(
        QStringLiteral("O registro não foi encontrado ou foi alterado por outro usuário."));
}

} // namespace

ClientDataSet::ClientDataSet(Connection* connection, QObject* parent)
    : QObject(parent), m_connection(connection) {}

ClientDataSet::~ClientDataSet() {
    // Changes not yet applied are dropped here, and unlike in close() no reset signals go out.
    m_statements.clear(); // before the connection may close
    if (isActive())
        m_connection->release();
}

void ClientDataSet::setCommandText(const QString& sql) {
    // Setting the same text again leaves an open dataset as it is, with its rows and unapplied
    // changes; a different text closes it, and they are lost.
    if (sql == m_sql)
        return;
    close();
    m_sql = sql;
}

void ClientDataSet::setUpdateTable(const QString& table) {
    // The target was worked out for the old table name and does not hold for another one.
    if (table != m_updateTable)
        forgetTarget();
    m_updateTable = table;
}

void ClientDataSet::setDisplayOnly(const QStringList& columns) {
    forgetTarget();
    m_displayOnly.clear();
    for (const QString& c : columns)
        m_displayOnly.insert(normalized(c));
}

void ClientDataSet::setRequired(const QStringList& columns) {
    // The flags per column that checkRequired() keeps come from the old names, so its next run has
    // to build them again.
    m_requiredKnown = false;
    m_required.clear();
    for (const QString& c : columns)
        m_required.insert(normalized(c));
}

void ClientDataSet::open() {
    if (isActive())
        return;
    if (!m_connection)
        throw Platform::Failure(QStringLiteral("O conjunto de dados não tem conexão."));
    if (m_sql.trimmed().isEmpty())
        throw Platform::Failure(QStringLiteral("O conjunto de dados não tem comando SQL."));

    // The dataset counts as one user of the connection for as long as it is open.
    m_connection->acquire();
    // The rows are read into locals, so a query that fails leaves the dataset closed; only the use
    // of the connection has to be given back.
    QList<ColumnInfo> columns;
    QList<Record> rows;
    try {
        Query query(*m_connection, m_sql);
        query.open(m_params);
        columns = query.columns();
        while (!query.eof()) {
            // Current and original values start equal. The order number rises with each record,
            // which leaves m_rows sorted as the binary search of rowOfOrder() needs.
            rows.append(Record{query.row(), query.row(), false, m_nextOrder++});
            query.next();
        }
        query.close();
    } catch (...) {
        m_connection->release();
        throw;
    }

    Q_EMIT resetBegin();
    m_columns = std::move(columns);
    m_rows = std::move(rows);
    m_deleted.clear();
    m_pending.clear();
    m_requiredKnown = false;
    m_editBuffer.clear();
    // target() returns at once while the dataset is inactive, so the state has to be Browse before
    // the lookup below.
    m_state = State::Browse;
    m_current = m_rows.isEmpty() ? -1 : 0;
    m_eof = m_rows.isEmpty();
    forgetTarget();
    // A dataset given its update table is meant to be written: its target is looked up now,
    // while nothing else runs on the connection, rather than from a grid's first paint.
    if (!m_updateTable.isEmpty())
        target();
    Q_EMIT resetEnd();
}

// Discards an open edit and all unapplied changes without writing them; a caller that wants them
// saved runs applyUpdates() first.
void ClientDataSet::close() {
    if (!isActive())
        return;
    Q_EMIT resetBegin();
    m_state = State::Inactive;
    m_rows.clear();
    m_deleted.clear();
    m_pending.clear();
    m_requiredKnown = false;
    m_editBuffer.clear();
    m_columns.clear();
    m_current = -1;
    m_eof = true;
    forgetTarget();
    m_statements.clear(); // before the connection may close
    Q_EMIT resetEnd();
    m_connection->release();
}

void ClientDataSet::requireActive() const {
    if (!isActive())
        throw Platform::Failure(QStringLiteral("O conjunto de dados está fechado."));
}

void ClientDataSet::first() {
    requireActive();
    // Leaving a row posts its edit. If post() throws because a required field is null, the cursor
    // does not move and the edit stays open.
    post();
    m_current = m_rows.isEmpty() ? -1 : 0;
    m_eof = m_rows.isEmpty();
}

void ClientDataSet::next() {
    requireActive();
    post();
    // At the last row the cursor stays and only m_eof changes. With 3 rows the calls go from 0 to
    // 1, to 2, and the third one leaves 2 current with m_eof set, which ends a loop on it.
    if (m_current + 1 < m_rows.size())
        ++m_current;
    else
        m_eof = true;
}

void ClientDataSet::setRecNo(int row) {
    requireActive();
    if (row < 0 || row >= m_rows.size())
        throw Platform::Failure(QStringLiteral("Registro %1 fora do conjunto de dados.").arg(row));
    // Selecting the row that is already being edited keeps its edit open, so setValue() can add
    // one more column to it.
    if (row != m_current)
        post();
    m_current = row;
    m_eof = false;
}

int ClientDataSet::fieldIndex(const QString& name) const {
    // When two columns share a name, the first one is found.
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int ClientDataSet::columnOrThrow(const QString& name) const {
    requireActive();
    const int index = fieldIndex(name);
    if (index < 0)
        throw Platform::Failure(QStringLiteral("Campo '") % name %
                                QStringLiteral("' não encontrado."));
    return index;
}

Value ClientDataSet::fieldByName(const QString& name) const {
    const int column = columnOrThrow(name);
    // While a row is being edited its unposted values are the ones read. With no current row the
    // result is a null value, whereas an unknown field name throws.
    if (m_state == State::Edit || m_state == State::Insert)
        return m_editBuffer[column];
    if (m_current < 0)
        return {};
    return m_rows[m_current].current[column];
}

// Reads a cell without moving the cursor. A position outside the rows or columns gives a null
// value, but a closed dataset throws.
Value ClientDataSet::value(int row, int column) const {
    requireActive();
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns.size())
        return {};
    if (row == m_current && (m_state == State::Edit || m_state == State::Insert))
        return m_editBuffer[column];
    return m_rows[row].current[column];
}

// Works out the table and, for each column read, the table column it is written to; an empty name
// in fields means that the column is not written. The result is kept in m_target, failures
// included. They are stored as text for checkWritable() to throw, so a dataset that is only
// displayed still opens when its table cannot be described.
const ClientDataSet::Target& ClientDataSet::target() const {
    if (m_target.resolved || !isActive())
        return m_target;
    Target target;
    target.resolved = true;
    target.fields = QStringList(m_columns.size(), QString());
    target.notNull = QList<bool>(m_columns.size(), false);

    // A driver that names the table of any column names it for every column of a table; its
    // columns without one are expressions.
    const bool driverNamesTables = std::any_of(
        m_columns.begin(), m_columns.end(), [](const ColumnInfo& c) { return !c.table.isEmpty(); });
    // Without an update table the first column that names a table decides; in a join, the columns
    // of the other tables are then not writable.
    QString requested = m_updateTable.trimmed();
    if (requested.isEmpty()) {
        for (const ColumnInfo& c : m_columns) {
            if (!c.table.isEmpty()) {
                requested = c.table;
                break;
            }
        }
    }
    std::optional<TableDescription> table;
    if (requested.isEmpty()) {
        target.failure = QStringLiteral("Não foi possível determinar a tabela em que gravar as "
                                        "alterações: o conjunto de dados não informa a tabela "
                                        "de atualização.");
    } else {
        try {
            table = m_connection->describeTable(requested);
            if (!table)
                target.failure = QStringLiteral("A tabela ") % requested %
                                 QStringLiteral(", em que as alterações seriam gravadas, não "
                                                "existe no banco de dados.");
        } catch (const std::exception& error) {
            target.failure = QStringLiteral("Não foi possível ler a descrição da tabela ") %
                             requested % QStringLiteral(": ") % Platform::textOf(error);
        }
    }
    if (table) {
        target.table = table->name;
        const auto sameTable = [&](const QString& name) {
            return name.compare(table->name, Qt::CaseInsensitive) == 0 ||
                   name.compare(requested, Qt::CaseInsensitive) == 0;
        };
        for (int i = 0; i < m_columns.size(); ++i) {
            const ColumnInfo& info = m_columns[i];
            if (m_displayOnly.contains(normalized(info.name)))
                continue;
            if (driverNamesTables && (info.table.isEmpty() || !sameTable(info.table)))
                continue;
            // An aliased column is written under its real name: field PLACA read as P goes to
            // PLACA. When the driver does not report both table and field, the name in the result
            // has to match a table column.
            const QString name =
                !info.table.isEmpty() && !info.field.isEmpty() ? info.field : info.name;
            // The exact spelling first, as the database itself would match it.
            const TableColumn* match = nullptr;
            for (const TableColumn& c : table->columns) {
                if (c.name == name) {
                    match = &c;
                    break;
                }
            }
            for (const TableColumn& c : table->columns) {
                if (!match && c.name.compare(name, Qt::CaseInsensitive) == 0)
                    match = &c;
            }
            // A table column is written from the first column read that matches it.
            if (!match || match->computed || target.fields.contains(match->name))
                continue;
            target.fields[i] = match->name;
            target.notNull[i] = !match->nullable;
        }
        for (int i = 0; i < m_columns.size(); ++i) {
            if (!target.fields[i].isEmpty())
                target.writable.append(i);
        }
    }
    m_target = std::move(target);
    return m_target;
}

bool ClientDataSet::isWritable(int column) const {
    if (column < 0 || column >= m_columns.size())
        return false;
    return !target().fields.value(column).isEmpty();
}

QString ClientDataSet::updateTableName() const {
    return target().table;
}

QList<int> ClientDataSet::writableColumns() const {
    return target().writable;
}

// Files the row's order number in m_pending or takes it out. changeCount(), checkWritable() and
// applyUpdates() look there for the changed rows still in m_rows, so code that changes whether a
// row is pending must call this or update m_pending itself.
void ClientDataSet::track(const Record& r) {
    if (isPending(r))
        m_pending.insert(r.order);
    else
        m_pending.erase(r.order);
}

// Binary search, valid only while m_rows is sorted by order. With orders 4, 5 and 7, order 7 gives
// row 2; order 6 also stops at the 7, fails the comparison and gives -1.
int ClientDataSet::rowOfOrder(qint64 order) const {
    const auto at = std::lower_bound(m_rows.begin(), m_rows.end(), order,
                                     [](const Record& r, qint64 o) { return r.order < o; });
    return at != m_rows.end() && at->order == order ? int(at - m_rows.begin()) : -1;
}

// Runs before the transaction starts and throws on changes that could not be written, so
// applyUpdates() fails as a whole with everything still pending, instead of counting an error for
// each row.
void ClientDataSet::checkWritable(const QList<int>& writable) const {
    const Target& where = target();
    if (!where.failure.isEmpty())
        throw Platform::Failure(where.failure);
    // Blobs are left out of the WHERE clause, so an update or deletion needs a writable column
    // that is not a blob. An insertion has no row to find and needs only some writable column.
    const bool locates = std::any_of(writable.begin(), writable.end(),
                                     [this](int c) { return !m_columns[c].isBlob; });
    const auto noLocator = [&] {
        return Platform::Failure(QStringLiteral("As alterações não foram gravadas: nenhuma "
                                                "coluna lida corresponde a uma coluna da tabela ") %
                                 where.table %
                                 QStringLiteral(" que permita localizar o registro."));
    };
    if (!m_deleted.isEmpty() && !locates)
        throw noLocator();
    // Only rows with a change can fail here; in the order of the rows.
    for (const qint64 order : m_pending) {
        // The order is found because cancel() and deleteRecord() take it out of m_pending together
        // with the row; a stale one would give the index -1 here.
        const Record& r = m_rows[rowOfOrder(order)];
        if (r.original.isEmpty()) {
            if (writable.isEmpty())
                throw Platform::Failure(
                    QStringLiteral("A inclusão não foi gravada: nenhuma coluna lida corresponde "
                                   "a uma coluna da tabela ") %
                    where.table % u'.');
            continue;
        }
        if (!r.modified)
            continue;
        if (!locates)
            throw noLocator();
        // Edited back to what was read is no change; an edit of columns never written is one
        // that would be lost.
        if (r.current == r.original)
            continue;
        bool writes = false;
        QString lost;
        for (int c = 0; c < m_columns.size(); ++c) {
            if (r.current[c] == r.original[c])
                continue;
            if (writable.contains(c))
                writes = true;
            else if (lost.isEmpty())
                lost = m_columns[c].name;
        }
        if (!writes)
            throw Platform::Failure(QStringLiteral("A alteração do campo '") % lost %
                                    QStringLiteral("' não pode ser gravada: ele não é uma coluna "
                                                   "da tabela ") %
                                    where.table % u'.');
    }
}

void ClientDataSet::edit() {
    requireActive();
    // A second call must not copy the row again, or the values already typed into the buffer would
    // be lost.
    if (m_state == State::Edit || m_state == State::Insert)
        return;
    if (m_current < 0)
        throw Platform::Failure(QStringLiteral("Não há registro para editar."));
    m_editBuffer = m_rows[m_current].current;
    m_state = State::Edit;
}

// The new row joins m_rows and m_pending at once, before it is posted, with all its fields null.
// Required fields are checked only by post(), and cancel() takes the row out again.
void ClientDataSet::append() {
    requireActive();
    post();
    const int row = int(m_rows.size());
    Q_EMIT rowInsertBegin(row);
    m_rows.append(Record{Row(m_columns.size()), {}, false, m_nextOrder++});
    track(m_rows.last());
    m_current = row;
    m_eof = false;
    m_editBuffer = m_rows[row].current;
    m_state = State::Insert;
    Q_EMIT rowInsertEnd();
}

// Converts a value to the column's type before it enters the buffer, so that later comparisons
// with the values read are between like types. Null passes unchanged and is judged by
// checkRequired() when the row is posted.
Value ClientDataSet::coerce(int column, const Value& value) const {
    if (value.isNull())
        return value;
    const ColumnInfo& info = m_columns[column];
    switch (info.type) {
    case ValueType::Integer:
        return Value(value.asInt());
    case ValueType::Decimal:
        return Value(value.asDecimal().rescaled(info.scale));
    case ValueType::Double:
        return Value(value.asDouble());
    case ValueType::Text: {
        // The length is counted in QString's UTF-16 units, and a column length of 0 sets no limit.
        // With a limit of 7, the 8 characters of ABC12345 are refused.
        const QString text = value.asString();
        // Never cut a text short in silence: the user would lose what was typed.
        if (info.length > 0 && !info.isBlob && text.size() > info.length)
            throw Platform::Failure(QStringLiteral("O valor do campo '%1' tem %2 caracteres; o "
                                                   "campo aceita no máximo %3.")
                                        .arg(info.name)
                                        .arg(text.size())
                                        .arg(info.length));
        return Value(text);
    }
    case ValueType::Date: {
        const QDate date = value.asDate();
        if (!date.isValid())
            throw Platform::Failure(QStringLiteral("Data inválida no campo '") % info.name %
                                    QStringLiteral("'."));
        return Value(date);
    }
    default:
        return value;
    }
}

void ClientDataSet::setField(const QString& name, const Value& value) {
    const int column = columnOrThrow(name);
    if (m_state != State::Edit && m_state != State::Insert)
        throw Platform::Failure(
            QStringLiteral("O conjunto de dados não está em modo de edição ou inclusão."));
    m_editBuffer[column] = coerce(column, value);
}

void ClientDataSet::setValue(int row, int column, const Value& value) {
    requireActive();
    if (column < 0 || column >= m_columns.size())
        throw Platform::Failure(QStringLiteral("Coluna %1 inexistente.").arg(column));
    setRecNo(row);
    // Converted before edit(), so a refused value throws without opening an edit.
    const Value coerced = coerce(column, value);
    edit();
    m_editBuffer[column] = coerced;
    try {
        post();
    } catch (...) {
        // The failed post left the buffer open. cancel() drops all of it, and the row too if it
        // was being inserted.
        cancel();
        throw;
    }
}

void ClientDataSet::checkRequired(const Row& row) const {
    if (!m_requiredKnown) {
        m_requiredColumns.clear();
        for (const ColumnInfo& column : m_columns)
            m_requiredColumns.append(m_required.contains(normalized(column.name)));
        m_requiredKnown = true;
    }
    const Target& where = target();
    for (int i = 0; i < m_columns.size(); ++i) {
        // A column is required when setRequired() names it, or when it is written to a table
        // column that forbids null. Columns that are not written are checked only if named.
        const bool required = m_requiredColumns[i] ||
                              (!where.fields.value(i).isEmpty() && where.notNull.value(i));
        if (required && row[i].isNull())
            throw Platform::Failure(QStringLiteral("O campo '") % m_columns[i].name %
                                    QStringLiteral("' precisa ter um valor."));
    }
}

void ClientDataSet::post() {
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    // Checked before anything changes: when this throws, the state and the buffer are intact, and
    // the field can still be filled in or the edit cancelled.
    checkRequired(m_editBuffer);
    Record& record = m_rows[m_current];
    // An insertion is known by its empty original and is not flagged. Once set, the flag survives
    // a later edit that restores the values read, so checkWritable() and applyOne() compare the
    // values again.
    if (m_state == State::Edit && record.current != m_editBuffer && !record.original.isEmpty())
        record.modified = true;
    record.current = m_editBuffer;
    track(record);
    m_editBuffer.clear();
    m_state = State::Browse;
    Q_EMIT rowChanged(m_current);
}

void ClientDataSet::cancel() {
    if (m_state == State::Insert) {
        const int row = m_current;
        Q_EMIT rowRemoveBegin(row);
        m_pending.erase(m_rows[row].order);
        m_rows.removeAt(row);
        m_state = State::Browse;
        m_editBuffer.clear();
        // A row being inserted is the last one, so the cursor falls back to the row above it: with
        // 4 other rows, index 4 is removed and 3 becomes current.
        m_current = m_rows.isEmpty() ? -1 : std::min(row, int(m_rows.size()) - 1);
        m_eof = m_rows.isEmpty();
        Q_EMIT rowRemoveEnd();
    } else if (m_state == State::Edit) {
        m_state = State::Browse;
        m_editBuffer.clear();
        Q_EMIT rowChanged(m_current);
    }
}

void ClientDataSet::deleteRecord() {
    requireActive();
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    // Drops an open edit of the row; in Browse state it does nothing.
    cancel();
    if (m_current < 0)
        throw Platform::Failure(QStringLiteral("Não há registro para excluir."));
    const int row = m_current;
    Q_EMIT rowRemoveBegin(row);
    Record record = m_rows.takeAt(row);
    m_pending.erase(record.order);
    // A row that exists in the database is kept, because the DELETE finds it by its original
    // values. One not yet written just disappears.
    if (!record.original.isEmpty())
        m_deleted.append(std::move(record));
    // The index stays and so falls on the following row, or on the new last one: of 3 rows,
    // deleting index 0 leaves 0 current, and deleting index 2 leaves 1.
    m_current = m_rows.isEmpty() ? -1 : std::min(row, int(m_rows.size()) - 1);
    m_eof = m_rows.isEmpty();
    Q_EMIT rowRemoveEnd();
}

int ClientDataSet::changeCount() const {
    int count = int(m_deleted.size() + m_pending.size());
    // An open edit adds one only if it differs from the row and the row is not counted yet;
    // inserted and modified rows are already in m_pending. One deletion, two pending rows and a
    // changed buffer on an untouched row give 4.
    if (m_state == State::Edit || m_state == State::Insert) {
        const Record& r = m_rows[m_current];
        if (!r.original.isEmpty() && !r.modified && r.current != m_editBuffer)
            ++count;
    }
    return count;
}

void ClientDataSet::applyOne(Change change, const Record& record, const QString& table,
                             const QList<int>& writable) {
    // The statement's text follows from the change's shape: its kind, the columns it sets and
    // which values read are null. The shape is cheap to work out; the text is made, and the
    // statement prepared, the first time a shape comes.
    QByteArray shape;
    // Example with writable columns A, B and C, where B was read as null and only A changed: after
    // the digit of the kind the shape is =N=S--, the text sets "A" = ? and looks for "A" = ? AND
    // "B" IS NULL AND "C" = ?. The parameters are the new A, the old A and the old C.
    shape.reserve(1 + 2 * writable.size());
    shape.append(char('0' + int(change)));
    Params params;
    params.reserve(2 * writable.size());
    // The row is the one whose writable columns still hold what was read.
    if (change != Change::Insert) {
        bool locates = false;
        for (const int c : writable) {
            if (m_columns[c].isBlob)
                continue; // a blob cannot be compared; the other columns find the row
            locates = true;
            shape.append(record.original[c].isNull() ? 'N' : '=');
        }
        if (!locates)
            throw Platform::Failure(QStringLiteral("A tabela ") % table %
                                    QStringLiteral(" não tem coluna para localizar o registro."));
    }
    switch (change) {
    case Change::Delete:
        break;
    case Change::Update: {
        bool sets = false;
        for (const int c : writable) {
            const bool changed = !(record.current[c] == record.original[c]);
            shape.append(changed ? 'S' : '-');
            if (changed) {
                params << record.current[c];
                sets = true;
            }
        }
        if (!sets)
            return; // edited back to what was read: nothing to write
        break;
    }
    case Change::Insert:
        // Each writable column is sent, nulls included, so one statement serves all insertions; a
        // default defined in the database does not replace a null sent this way.
        for (const int c : writable)
            params << record.current[c];
        break;
    }
    // The values of the WHERE clause follow those of SET, as their markers do in the text. A value
    // read as null has no marker and adds no parameter.
    if (change != Change::Insert) {
        for (const int c : writable) {
            if (!m_columns[c].isBlob && !record.original[c].isNull())
                params << record.original[c];
        }
    }
    // The key holds no table or column names, so the prepared statements fit only the current
    // target. If preparing one throws, its entry stays null and the next use of the shape tries
    // again.
    auto& statement = m_statements[shape];
    if (!statement)
        statement = std::make_unique<Statement>(*m_connection,
                                                statementText(change, record, table, writable));
    const qint64 rows = statement->execute(params);
    // Exactly one row: none means it changed or vanished; more would change rows not read.
    if (change != Change::Insert && rows != 1)
        throw notFound();
}

// Builds the text for the shape worked out in applyOne(). Both walk the writable columns in the
// same order and skip the same ones; a change to one alone would bind values to the wrong markers.
// The names come straight from m_target, which applyUpdates() has resolved by then through
// writableColumns().
QString ClientDataSet::statementText(Change change, const Record& record, const QString& table,
                                     const QList<int>& writable) const {
    QStringList where;
    if (change != Change::Insert) {
        for (const int c : writable) {
            if (m_columns[c].isBlob)
                continue;
            const QString name = quoted(m_target.fields[c]);
            where << (record.original[c].isNull() ? name + QStringLiteral(" IS NULL")
                                                  : name + QStringLiteral(" = ?"));
        }
    }
    switch (change) {
    case Change::Delete:
        return QStringLiteral("DELETE FROM ") % quoted(table) % QStringLiteral(" WHERE ") %
               where.join(QStringLiteral(" AND "));
    case Change::Update: {
        QStringList set;
        for (const int c : writable) {
            if (!(record.current[c] == record.original[c]))
                set << quoted(m_target.fields[c]) + QStringLiteral(" = ?");
        }
        return QStringLiteral("UPDATE ") % quoted(table) % QStringLiteral(" SET ") %
               set.join(QStringLiteral(", ")) % QStringLiteral(" WHERE ") %
               where.join(QStringLiteral(" AND "));
    }
    case Change::Insert: {
        QStringList names, marks;
        for (const int c : writable) {
            names << quoted(m_target.fields[c]);
            marks << QStringLiteral("?");
        }
        return QStringLiteral("INSERT INTO ") % quoted(table) % QStringLiteral(" (") %
               names.join(QStringLiteral(", ")) % QStringLiteral(") VALUES (") %
               marks.join(QStringLiteral(", ")) % u')';
    }
    }
    return {};
}

int ClientDataSet::applyUpdates(int maxErrors) {
    requireActive();
    // This can throw, as can checkWritable() below; such errors reach the caller as exceptions and
    // are not part of the count returned.
    post();
    m_applyErrors.clear();
    if (changeCount() == 0)
        return 0;
    const QList<int> writable = writableColumns();
    checkWritable(writable);
    const QString table = m_target.table;

    const ConnectionUse use(*m_connection);

    // What went through is only noted here, and the records change after the commit, because after
    // a rollback they must still be pending. It also keeps m_pending unchanged while the loops
    // walk it.
    QSet<qint64> appliedDeletions; // orders of the changes that went through
    std::vector<qint64> appliedRows;
    int errors = 0;
    bool stopped = false;
    {
        TransactionScope transaction(*m_connection);
        const auto attempt = [&](Change change, const Record& record) {
            if (stopped)
                return;
            try {
                applyOne(change, record, table, writable);
                if (change == Change::Delete)
                    appliedDeletions << record.order;
                else
                    appliedRows.push_back(record.order);
            } catch (const std::exception& error) {
                ++errors;
                m_applyErrors << Platform::textOf(error);
                // A negative maxErrors sets no limit, 0 stops at the first error and 2 at the
                // third. Within the limit, the failed change stays pending and the others are
                // still committed.
                if (maxErrors >= 0 && errors > maxErrors)
                    stopped = true;
            }
        };
        // Deletions first, so a key freed by one can be taken by an insertion.
        for (const Record& r : m_deleted)
            attempt(Change::Delete, r);
        // Then the rows with a change, in their order: updates, then insertions.
        for (const qint64 order : m_pending) {
            const Record& r = m_rows[rowOfOrder(order)];
            if (!r.original.isEmpty() && r.modified)
                attempt(Change::Update, r);
        }
        for (const qint64 order : m_pending) {
            const Record& r = m_rows[rowOfOrder(order)];
            if (r.original.isEmpty())
                attempt(Change::Insert, r);
        }
        if (stopped)
            return errors; // the scope rolls everything back; all changes stay pending
        try {
            transaction.commit();
        } catch (const std::exception& error) {
            m_applyErrors << Platform::textOf(error);
            // A failed commit counts as one more error, and no change is marked as written.
            return errors + 1;
        }
    }

    // What was written becomes the new "as read".
    m_deleted.erase(std::remove_if(m_deleted.begin(), m_deleted.end(),
                                   [&](const Record& r) {
                                       return appliedDeletions.contains(r.order);
                                   }),
                    m_deleted.end());
    for (const qint64 order : appliedRows) {
        Record& r = m_rows[rowOfOrder(order)];
        // With its original filled, an inserted row counts as an existing one, and the next change
        // finds it by these values. Nothing is read back, so values that the database set by
        // itself appear only when the dataset is opened again.
        r.original = r.current;
        r.modified = false;
        m_pending.erase(order);
    }
    return errors;
}

void ClientDataSet::cancelUpdates() {
    requireActive();
    Q_EMIT resetBegin();
    m_state = State::Browse;
    m_editBuffer.clear();
    QList<Record> rows;
    for (Record& r : m_rows) {
        // Rows inserted here and not yet written have no earlier values to return to and are left
        // out.
        if (r.original.isEmpty())
            continue;
        r.current = r.original;
        r.modified = false;
        rows.append(std::move(r));
    }
    for (Record& r : m_deleted)
        rows.append(std::move(r));
    // The deleted rows were added at the end. Sorting puts them back in their places, orders 0, 2,
    // 1 becoming 0, 1, 2, and restores the sequence that rowOfOrder() needs.
    std::sort(rows.begin(), rows.end(),
              [](const Record& a, const Record& b) { return a.order < b.order; });
    m_rows = std::move(rows);
    m_deleted.clear();
    m_pending.clear();
    m_current = m_rows.isEmpty() ? -1 : 0;
    m_eof = m_rows.isEmpty();
    Q_EMIT resetEnd();
}

} // namespace Database
