#pragma once

#include "database/ClientDataSet.h"

#include <QAbstractTableModel>
#include <QPointer>

namespace Database {

// The grid's view of a ClientDataSet: one row per cached row, one column per field, headed by
// the field name. Writable columns are editable; an edit is posted into the cached row at once
// and stays pending until the dataset applies its updates. Selecting a row in a view is the
// view's business; the dataset's current row is set by the caller (setRecNo).
class DataSetModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit DataSetModel(ClientDataSet* dataSet, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Captions to show instead of field names.
    void setHeader(const QString& field, const QString& caption);

private:
    QPointer<ClientDataSet> m_dataSet;
    QMap<QString, QString> m_headers;
    int m_columns = 0;
};

} // namespace Database
