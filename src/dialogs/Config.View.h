#pragma once

#include <QDialog>
#include <QPointer>
#include <memory>

namespace Ui {
class TfrConfig;
}

// The trip service's credentials (section VIAGEM of config.ini): the login user, its password
// and the app integration code. They are read when the window is shown and written, exactly as
// typed, by "Salvar"; "Sair" closes without saving.
class TfrConfig : public QDialog {
    Q_OBJECT

public:
    explicit TfrConfig(QWidget* parent = nullptr);
    ~TfrConfig() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void btnSalvarClick();

    std::unique_ptr<Ui::TfrConfig> ui;
};

// The most recently created settings dialog (null once it is released).
extern QPointer<TfrConfig> frConfig;
