/*
 * Asks for a password in a modal dialog and hands it back as an optional. fPedir builds the
 * dialog, runs it and reads fSenha while the object still exists; nothing is stored here.
 */
#include "dialogs/uFrSenhaSysdba.h"
#include "ui_uFrSenhaSysdba.h"

#include <QPushButton>

TfrSenhaSysdba::TfrSenhaSysdba(const QString& vCaminho, const QString& vMotivo, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrSenhaSysdba>()) {
    ui->setupUi(this);
    ui->lblServidor->setText(
        QStringLiteral("O servidor Firebird de %1 recusou a senha do SYSDBA. Informe a senha "
                       "para conectar; ela fica gravada, protegida, nas configurações.")
            .arg(vCaminho));
    ui->lblMotivo->setText(vMotivo);
    // Without a reason the label is hidden instead of leaving an empty line.
    ui->lblMotivo->setVisible(!vMotivo.isEmpty());
    // Nothing to try until something is typed.
    ui->btnConectar->setEnabled(false);
    connect(ui->edtSenha, &QLineEdit::textChanged, this,
            [this](const QString& senha) { ui->btnConectar->setEnabled(!senha.isEmpty()); });
    connect(ui->btnConectar, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrSenhaSysdba::~TfrSenhaSysdba() = default;

std::optional<QString> TfrSenhaSysdba::fSenha() const {
    // result() becomes Accepted only through accept(), so text typed before a cancel is not
    // returned. The emptiness test also covers an accept that did not come from the button.
    if (result() != Accepted || ui->edtSenha->text().isEmpty())
        return std::nullopt;
    return ui->edtSenha->text();
}

std::optional<QString> TfrSenhaSysdba::fPedir(const QString& vCaminho, const QString& vMotivo) {
    TfrSenhaSysdba dialog(vCaminho, vMotivo);
    dialog.exec();
    return dialog.fSenha();
}
