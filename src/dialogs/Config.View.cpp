/*
 * Loads three settings of one config.ini section into edits when the program shows the window, and
 * writes them back on a click. FormShow and btnSalvarClick share Secao and the key names, so a key
 * changed in one must change in the other.
 */
#include "dialogs/Config.View.h"

#include "config/uConfigIni.h"
#include "platform/MessageService.h"
#include "ui_Config.View.h"

#include <QShowEvent>

QPointer<TfrConfig> frConfig;

namespace {
const QString Secao = QStringLiteral("VIAGEM");
}

TfrConfig::TfrConfig(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TfrConfig>()) {
    ui->setupUi(this);
    setWindowFlag(Qt::FramelessWindowHint);
    connect(ui->btnSalvar, &QPushButton::clicked, this, &TfrConfig::btnSalvarClick);
    connect(ui->btnSair, &QPushButton::clicked, this, &TfrConfig::reject);
}

TfrConfig::~TfrConfig() = default;

void TfrConfig::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, as on restoring a minimized window;
    // reloading then would overwrite text not yet saved.
    if (!event->spontaneous())
        FormShow();
}

void TfrConfig::FormShow() {
    ui->edtUsuario->setText(fConfigINI(Secao, QStringLiteral("USUARIO")));
    ui->edtSenha->setText(fConfigINI(Secao, QStringLiteral("SENHA")));
    ui->edtApp->setText(fConfigINI(Secao, QStringLiteral("APP")));
}

// Each write reports its own failure and goes on, so the message below follows regardless.
void TfrConfig::btnSalvarClick() {
    fGravaINI(Secao, QStringLiteral("USUARIO"), ui->edtUsuario->text());
    fGravaINI(Secao, QStringLiteral("SENHA"), ui->edtSenha->text());
    fGravaINI(Secao, QStringLiteral("APP"), ui->edtApp->text());
    // The dialog stays open after saving.
    Platform::messages().plain(QStringLiteral("Configurações atualizadas com sucesso!"));
}
