#pragma once

#include "database/ClientDataSet.h"
#include "database/DataSetModel.h"

#include <QAbstractProxyModel>
#include <QList>
#include <QPointer>
#include <QString>

// The trip list as the search window's grid shows it: "Placa", "Código Rota", "Descrição" and
// "E", in that order. The trip ID, the date and the trip code stay in the dataset, where the
// window reads them from the current row. Rows are the dataset's rows in its order; an edit goes
// into the dataset's cached row and stays pending until the trip list is applied. The route
// description is display-only and so not editable.
class TViagemGridModel : public QAbstractProxyModel {
    Q_OBJECT

public:
    struct Coluna {
        QString campo;
        QString titulo;
        int largura; // pixels
    };
    static const QList<Coluna>& colunas();

    explicit TViagemGridModel(Database::ClientDataSet* dataSet, QObject* parent = nullptr);

    // The dataset row shown at a grid row, to make it the current row: the same number.
    Database::ClientDataSet* dataSet() const { return m_dataSet; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    void remapColumns();
    void forwardSignals();

    // Guarded: the dataset can go first, and the source model resets when it does.
    QPointer<Database::ClientDataSet> m_dataSet;
    Database::DataSetModel* m_source;
    QList<int> m_sourceColumn; // per grid column; -1 while the dataset has no such field
};
