#pragma once

#include "database/Connection.h"

#include <QObject>
#include <QSet>
#include <QStringList>

#include <map>
#include <memory>
#include <set>

namespace Database {

// A cached, editable result set: what the suite calls a query, a provider and a client dataset
// chained together. open() runs the query and fetches every row at once; the rows can then be
// browsed, edited, appended and deleted in memory, and applyUpdates() writes the pending changes
// back to one table in one transaction.
//
// The table that changes go to is the update table (set by the caller, or the table of the
// first column read when the driver reports it) as the database's own catalogue describes it;
// a column read is writable when it matches one of that table's columns by name. Drivers that
// report no base tables (FreeTDS for SQL Server) are served the same way. A column that
// matches none, one the caller made display-only (a joined description, for instance), and one
// the driver reports from another table or as an expression, are never written.
//
// Each written change finds its row by the values read for every writable column (a null as
// IS NULL), so a row that someone else changed in the meantime is not found and the change
// fails. A change that could not be written at all (no update table, no such table, an insert
// with no column of it, an update or delete with no column to find its row by, an edit of
// display-only columns alone) is never dropped in silence: applyUpdates throws with the reason
// and writes nothing.
//
// Misuse (no such field, editing while closed, posting a required field empty) throws
// Platform::Failure; so do database errors of open().
//
// The connection must outlive the dataset. While open, the dataset counts as a user of the
// connection (see keep connection in Connection). An apply made while the caller holds a
// transaction of its own runs inside it, and undoing a failed apply is then the caller's part.
class ClientDataSet : public QObject {
    Q_OBJECT

public:
    enum class State { Inactive, Browse, Edit, Insert };

    explicit ClientDataSet(Connection* connection, QObject* parent = nullptr);
    ~ClientDataSet() override;

    // The query; changing it closes the dataset.
    void setCommandText(const QString& sql);
    QString commandText() const { return m_sql; }
    void setParams(const Params& params) { m_params = params; }
    Params params() const { return m_params; }

    // The table that changes go to; by default the table of the first column read. A plain name
    // is found whatever its case; one in double quotes only as spelled.
    void setUpdateTable(const QString& table);
    // Columns shown but never written, whatever table they came from.
    void setDisplayOnly(const QStringList& columns);
    // Columns that must hold a value when a row is posted (besides those the table declares
    // NOT NULL).
    void setRequired(const QStringList& columns);

    void open();
    void close(); // pending changes are dropped
    bool isActive() const { return m_state != State::Inactive; }
    State state() const { return m_state; }

    // Browsing. The current row index runs from 0; eof is true past the last row or when empty.
    int recordCount() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    void first();
    void next();
    bool eof() const { return m_eof; }
    int recNo() const { return m_current; }
    void setRecNo(int row);

    const QList<ColumnInfo>& columns() const { return m_columns; }
    int fieldIndex(const QString& name) const;    // -1 when there is none
    Value fieldByName(const QString& name) const; // of the current row
    Value value(int row, int column) const;

    // Editing the current row: edit(), setField()..., post() or cancel(). append() adds a row at
    // the end and makes it current. Any move to another row posts a pending edit first.
    void edit();
    void append();
    void setField(const QString& name, const Value& value);
    void setValue(int row, int column, const Value& value); // edit, set and post in one step
    void post();
    void cancel();
    void deleteRecord();

    // Pending changes and writing them back. applyUpdates returns the number of changes that
    // failed: with maxErrors 0 the first failure rolls everything back and all changes stay
    // pending; with n > 0 up to n failures are tolerated, the rest is committed and the failed
    // changes stay pending; -1 tolerates any number. The database's refusals are not thrown:
    // their texts are in lastApplyErrors(). A change that cannot be written at all throws
    // Platform::Failure before anything is written, and every change stays pending.
    int changeCount() const;
    int applyUpdates(int maxErrors);
    QStringList lastApplyErrors() const { return m_applyErrors; }
    void cancelUpdates(); // back to the rows as read (or as last applied)

    // Whether the column is written back; looks the update table up in the catalogue the first
    // time it is asked after an open.
    bool isWritable(int column) const;
    // The update table as the catalogue spells it; empty when it is unknown or not found.
    QString updateTableName() const;

Q_SIGNALS:
    // For item models, each change bracketed by a begin and an end signal: everything (open,
    // close, cancelUpdates), one row added or removed; rowChanged after a row's values changed.
    void resetBegin();
    void resetEnd();
    void rowInsertBegin(int row);
    void rowInsertEnd();
    void rowRemoveBegin(int row);
    void rowRemoveEnd();
    void rowChanged(int row);

private:
    struct Record {
        Row current;
        Row original; // as read (or as last applied); empty for an appended row
        bool modified = false;
        qint64 order = 0; // position as read, so cancelUpdates puts deleted rows back in place
    };
    enum class Change { Delete, Update, Insert };

    // Where the changes go, worked out once per open: the table as the catalogue spells it and,
    // for each column read, the table column it is written to (empty: never written).
    struct Target {
        bool resolved = false;
        QString table;
        QString failure; // why nothing can be written, when so
        QStringList fields;
        QList<bool> notNull;
        QList<int> writable; // the columns with a table column, in the order read
    };
    const Target& target() const;
    // The write statements were made for the target: they go with it.
    void forgetTarget() {
        m_target = Target{};
        m_statements.clear();
    }
    // Whether the record holds a change to write, and keeping m_pending in step with it.
    static bool isPending(const Record& r) { return r.original.isEmpty() || r.modified; }
    void track(const Record& r);
    // The row holding the record of that order; -1 when it is not in m_rows.
    int rowOfOrder(qint64 order) const;

    void requireActive() const;
    void checkRequired(const Row& row) const;
    int columnOrThrow(const QString& name) const;
    Value coerce(int column, const Value& value) const;
    QList<int> writableColumns() const;
    // Throws when a pending change could not be written at all.
    void checkWritable(const QList<int>& writable) const;
    // Runs one change of applyUpdates; throws with the reason when it fails.
    void applyOne(Change change, const Record& record, const QString& table,
                  const QList<int>& writable);
    QString statementText(Change change, const Record& record, const QString& table,
                          const QList<int>& writable) const;

    Connection* m_connection;
    QString m_sql;
    Params m_params;
    QString m_updateTable;
    QSet<QString> m_displayOnly;
    QSet<QString> m_required;

    State m_state = State::Inactive;
    QList<ColumnInfo> m_columns;
    // Always in ascending order of Record::order: rows are read in order, appended at the end,
    // removed, and put back sorted by cancelUpdates.
    QList<Record> m_rows;
    QList<Record> m_deleted;
    // The orders of the rows of m_rows with a change to write (appended, or edited), so that an
    // apply after each row touches that row and not every row read.
    std::set<qint64> m_pending;
    // Per column read, whether setRequired named it; worked out at the first post after an open.
    mutable QList<bool> m_requiredColumns;
    mutable bool m_requiredKnown = false;
    Row m_editBuffer;
    qint64 m_nextOrder = 0;
    int m_current = -1;
    bool m_eof = true;
    QStringList m_applyErrors;
    mutable Target m_target;
    // The write statements of the applies, prepared once for as long as the dataset is open:
    // an apply per row (one customer, one transaction) costs no prepare after the first. Keyed
    // by the change's shape (kind, columns set, values read that are null), which decides the
    // statement's text, so the text is made only once per shape.
    std::map<QByteArray, std::unique_ptr<Statement>> m_statements;
};

} // namespace Database
