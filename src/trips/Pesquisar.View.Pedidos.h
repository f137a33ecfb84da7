#pragma once

#include <QDialog>

#include <memory>

namespace Database {
class DataSetModel;
}

namespace Ui {
class TfrPesqPedido;
}

// The orders attached to one trip, as the trip data module's orders list holds them (filled by
// the caller before the window opens), in a borderless modal window over the main window.
class TfrPesqPedido : public QDialog {
    Q_OBJECT

public:
    explicit TfrPesqPedido(QWidget* parent = nullptr);
    ~TfrPesqPedido() override;

    // "Sair".
    void btnImprimirClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TfrPesqPedido> ui;
    Database::DataSetModel* m_modelo = nullptr;
};
