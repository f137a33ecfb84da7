#pragma once

#include <QDialog>

#include <memory>
#include <optional>

namespace Ui {
class TfrSenhaSysdba;
}

// The small dialog that asks for the SYSDBA password when a Firebird server refused the one in
// the settings: it names the server and path as configured and the server's own reason. The
// password goes back to the caller, who keeps it (protected) only once it connected.
class TfrSenhaSysdba : public QDialog {
    Q_OBJECT

public:
    TfrSenhaSysdba(const QString& vCaminho, const QString& vMotivo, QWidget* parent = nullptr);
    ~TfrSenhaSysdba() override;

    // The password typed, or nothing when the user cancelled or typed none.
    std::optional<QString> fSenha() const;

    // Shows a new dialog modally: what fSenha() gave when it closed.
    static std::optional<QString> fPedir(const QString& vCaminho, const QString& vMotivo);

private:
    std::unique_ptr<Ui::TfrSenhaSysdba> ui;
};
