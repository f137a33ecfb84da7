/*
 * Presents a ClientDataSet to Qt views as a flat, editable table. The dataset's begin and end
 * signals are relayed to the matching QAbstractItemModel calls, so views hear of a change both
 * before and after it happens. Reads go straight to the dataset through a guarded pointer, while
 * the column count is cached between resets. Edits travel back through setData, and a refused one
 * is shown to the user instead of being thrown into the view.
 */
#include "database/DataSetModel.h"

#include "platform/Failure.h"
#include "platform/MessageService.h"

namespace Database {

namespace {

// checkIndex() would log every invalid index that a view or a tester hands over; an invalid
// index is an ordinary question here, answered with nothing.
bool valid(const QAbstractItemModel& model, const QModelIndex& index) {
    return index.isValid() && index.model() == &model && !index.parent().isValid() &&
           index.row() < model.rowCount() && index.column() < model.columnCount();
}

} // namespace

DataSetModel::DataSetModel(ClientDataSet* dataSet, QObject* parent)
    : QAbstractTableModel(parent), m_dataSet(dataSet) {
    m_columns = int(dataSet->columns().size());
    connect(dataSet, &ClientDataSet::resetBegin, this, [this] { beginResetModel(); });
    connect(dataSet, &ClientDataSet::resetEnd, this, [this] {
        // The cached count is renewed before endResetModel, because views ask for the new shape as
        // soon as that call signals them.
        m_columns = m_dataSet ? int(m_dataSet->columns().size()) : 0;
        endResetModel();
    });
    connect(dataSet, &ClientDataSet::rowInsertBegin, this,
            [this](int row) { beginInsertRows({}, row, row); });
    connect(dataSet, &ClientDataSet::rowInsertEnd, this, [this] { endInsertRows(); });
    connect(dataSet, &ClientDataSet::rowRemoveBegin, this,
            [this](int row) { beginRemoveRows({}, row, row); });
    connect(dataSet, &ClientDataSet::rowRemoveEnd, this, [this] { endRemoveRows(); });
    connect(dataSet, &ClientDataSet::rowChanged, this, [this](int row) {
        // With no columns the right-hand index would be column -1, and a row outside the current
        // count has no index either, so nothing is emitted for them.
        if (row >= 0 && row < rowCount() && m_columns > 0)
            Q_EMIT dataChanged(index(row, 0), index(row, m_columns - 1));
    });
    // QObject clears its QPointers before emitting destroyed, so m_dataSet is already null here
    // and rowCount answers 0 within this reset.
    connect(dataSet, &QObject::destroyed, this, [this] {
        beginResetModel();
        m_columns = 0;
        endResetModel();
    });
}

int DataSetModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !m_dataSet || !m_dataSet->isActive())
        return 0;
    return m_dataSet->recordCount();
}

int DataSetModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid() || !m_dataSet)
        return 0;
    return m_columns;
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const {
    if (!valid(*this, index) || !m_dataSet)
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const Value value = m_dataSet->value(index.row(), index.column());
    // A decimal is shown with exactly its digits; editing starts from the same text.
    if (value.type() == ValueType::Decimal)
        return value.asString();
    return value.toVariant();
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || !m_dataSet)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section < 0 || section >= m_columns)
        return {};
    const QString name = m_dataSet->columns().at(section).name;
    // setHeader stores its keys in upper case too, so a caption is found however the database
    // spells the column; without one, the column's own name is shown.
    return m_headers.value(name.toUpper(), name);
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const {
    if (!valid(*this, index) || !m_dataSet)
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    if (m_dataSet->isWritable(index.column()))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !m_dataSet || !valid(*this, index) ||
        !m_dataSet->isWritable(index.column()))
        return false;
    try {
        const ValueType type = m_dataSet->columns().at(index.column()).type;
        // The variant is converted to the column's own type first; a failure there or in setValue
        // ends in the catch below, since an exception must not travel through Qt's event handling.
        m_dataSet->setValue(index.row(), index.column(), Value::fromVariant(value, type));
        return true;
    } catch (const std::exception& error) {
        // The cell keeps its value; the user sees why, as with any failed action of a window.
        Platform::messages().exception(Platform::textOf(error));
        return false;
    }
}

void DataSetModel::setHeader(const QString& field, const QString& caption) {
    m_headers.insert(field.toUpper(), caption);
    if (m_columns > 0)
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, m_columns - 1);
}

} // namespace Database
