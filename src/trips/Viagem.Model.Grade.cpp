/*
 * Puts a fixed set of columns over a dataset's model, leaving rows as they are. The list in
 * colunas() sets the grid's columns, and m_sourceColumn holds the source column of each, found by
 * field name. Both mapping methods go through that table, so it is rebuilt whenever the source
 * resets or changes its layout, before views are told. The source's signals are forwarded by hand,
 * as QAbstractProxyModel does not do so itself.
 */
#include "trips/Viagem.Model.Grade.h"

const QList<TViagemGridModel::Coluna>& TViagemGridModel::colunas() {
    static const QList<Coluna> grid = {
        {QStringLiteral("PLACA"), QStringLiteral("Placa"), 92},
        {QStringLiteral("COD_ROTA"), QStringLiteral("Código Rota"), 77},
        {QStringLiteral("DESCRICAO"), QStringLiteral("Descrição"), 262},
        {QStringLiteral("ENVIADO"), QStringLiteral("E"), 27},
    };
    return grid;
}

TViagemGridModel::TViagemGridModel(Database::ClientDataSet* dataSet, QObject* parent)
    : QAbstractProxyModel(parent), m_dataSet(dataSet),
      m_source(new Database::DataSetModel(dataSet, this)) {
    remapColumns();
    QAbstractProxyModel::setSourceModel(m_source);
    forwardSignals();
}

void TViagemGridModel::remapColumns() {
    m_sourceColumn.clear();
    // Appends in the order of colunas(), so a position in the table is a grid column. A missing
    // field still takes its place as -1, which keeps the later columns aligned.
    for (const Coluna& coluna : colunas())
        m_sourceColumn << (m_dataSet ? m_dataSet->fieldIndex(coluna.campo) : -1);
}

void TViagemGridModel::forwardSignals() {
    // Rows map one to one, so row signals pass through; the columns are ours and are looked up
    // again whenever the dataset opens or closes.
    connect(m_source, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { beginResetModel(); });
    connect(m_source, &QAbstractItemModel::modelReset, this, [this] {
        // Comes before endResetModel(), because views ask for data as soon as the reset ends and
        // would otherwise read through the old table.
        remapColumns();
        endResetModel();
    });
    connect(m_source, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) { beginInsertRows({}, first, last); });
    connect(m_source, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); });
    connect(m_source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { beginRemoveRows({}, first, last); });
    connect(m_source, &QAbstractItemModel::rowsRemoved, this, [this] { endRemoveRows(); });
    connect(m_source, &QAbstractItemModel::layoutAboutToBeChanged, this,
            [this] { Q_EMIT layoutAboutToBeChanged(); });
    connect(m_source, &QAbstractItemModel::layoutChanged, this, [this] {
        remapColumns();
        Q_EMIT layoutChanged();
    });
    connect(m_source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                if (!topLeft.isValid() || !bottomRight.isValid())
                    return;
                // Reports the whole width of the rows, since a source column range need not be a
                // range here: if COD_ROTA comes before PLACA in the dataset, the two corners would
                // map in reverse.
                Q_EMIT dataChanged(index(topLeft.row(), 0),
                                   index(bottomRight.row(), columnCount() - 1));
            });
}

QModelIndex TViagemGridModel::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex TViagemGridModel::parent(const QModelIndex&) const {
    return {};
}

int TViagemGridModel::rowCount(const QModelIndex& parent) const {
    // Rows have no children, so only the invalid root parent has a count.
    return parent.isValid() ? 0 : m_source->rowCount();
}

int TViagemGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(colunas().size());
}

QModelIndex TViagemGridModel::mapToSource(const QModelIndex& proxyIndex) const {
    if (!proxyIndex.isValid() || proxyIndex.model() != this)
        return {};
    // Gives -1 for a column outside the table too, so a missing field yields an invalid index
    // instead of another field's data.
    const int column = m_sourceColumn.value(proxyIndex.column(), -1);
    if (column < 0)
        return {};
    return m_source->index(proxyIndex.row(), column);
}

QModelIndex TViagemGridModel::mapFromSource(const QModelIndex& sourceIndex) const {
    if (!sourceIndex.isValid())
        return {};
    // Fields without a grid column, such as ID, are not found and map to an invalid index. A -1
    // entry cannot match, as a valid index has a column of 0 or more.
    const int column = m_sourceColumn.indexOf(sourceIndex.column());
    if (column < 0)
        return {};
    return index(sourceIndex.row(), column);
}

QVariant TViagemGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && section >= 0 && section < columnCount()) {
        if (role == Qt::DisplayRole)
            return colunas().at(section).titulo;
    }
    // Row headers count from 1.
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return section + 1;
    return {};
}
