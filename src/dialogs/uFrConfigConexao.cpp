#include "dialogs/uFrConfigConexao.h"
#include "ui_uFrConfigConexao.h"

#include "config/uConfigIni.h"
#include "database/uDmConexao.h"
#include "dialogs/ConfigConexao.Controller.h"
#include "platform/Failure.h"
#include "platform/FileChooser.h"
#include "platform/MessageService.h"

#include <QAction>
#include <QShowEvent>
#include <QStyle>

namespace {
const QString Secao = QStringLiteral("CONEXAO");

TDmConexao& conexao() {
    if (!DmConexao)
        throw Platform::Failure(QStringLiteral("O módulo de conexão não foi criado."));
    return *DmConexao;
}
} // namespace

TfrConfigConexao::TfrConfigConexao(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrConfigConexao>()) {
    ui->setupUi(this);
    // A fixed dialog border: the size of the form, neither grown nor shrunk by the user.
    setFixedSize(405, 406);

    // The path edit carries its file button inside, at its right end.
    m_btnCaminho = ui->edtCaminho->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon),
                                             QLineEdit::TrailingPosition);
    m_btnCaminho->setObjectName(QStringLiteral("btnCaminho"));
    m_btnCaminho->setToolTip(ui->lblCaminho->text());

    connect(m_btnCaminho, &QAction::triggered, this, &TfrConfigConexao::pEscolherArquivo);
    connect(ui->btnBuscaConexao, &QPushButton::clicked, this, &TfrConfigConexao::pBuscarConexao);
    connect(ui->btnConectar, &QPushButton::clicked, this, &TfrConfigConexao::pConectar);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->rbLocal, &QRadioButton::clicked, this, &TfrConfigConexao::pEscolherLocal);
    connect(ui->rbServer, &QRadioButton::clicked, this, &TfrConfigConexao::pEscolherServidor);
}

TfrConfigConexao::~TfrConfigConexao() = default;

void TfrConfigConexao::showEvent(QShowEvent* event) {
    if (!event->spontaneous())
        pCarregarConfiguracao();
    QDialog::showEvent(event);
}

void TfrConfigConexao::pCarregarConfiguracao() {
    ui->pgcConexao->setCurrentIndex(0);

    const QString tipo = fConfigINI(Secao, QStringLiteral("TIPO"));
    if (tipo == QLatin1String("WEB")) {
        ui->rbServer->setChecked(true);
        pHabilitarLocal(false);
    } else if (tipo == QLatin1String("LOCAL")) {
        ui->rbLocal->setChecked(true);
        pHabilitarLocal(true);
    } else {
        // No kind chosen yet (or a word that is no kind): nothing checked, nothing to fill in
        // until the user picks one.
        pDesmarcar(ui->rbLocal);
        pDesmarcar(ui->rbServer);
        for (QWidget* edit : {ui->edtCaminho, ui->edtHost, ui->edtSenha, ui->edtUsuario})
            edit->setEnabled(false);
        m_btnCaminho->setEnabled(false);
    }

    ui->edtCaminho->setText(fConfigINI(Secao, QStringLiteral("CAMINHO")));
    ui->edtHost->setText(fConfigINI(Secao, QStringLiteral("HOSTNAME")));
    ui->edtUsuario->setText(fConfigINI(Secao, QStringLiteral("USUARIO")));
    ui->edtSenha->setText(fConfigINI(Secao, QStringLiteral("SENHA")));
    ui->edtGetDriver->setText(fConfigINI(Secao, QStringLiteral("GETDRIVERFUNC")));
    ui->edtDataBase->setText(fConfigINI(Secao, QStringLiteral("DATABASE")));
}

void TfrConfigConexao::pHabilitarLocal(bool vLocal) {
    ui->edtCaminho->setEnabled(vLocal);
    m_btnCaminho->setEnabled(vLocal);
    ui->edtHost->setEnabled(!vLocal);
    ui->edtSenha->setEnabled(!vLocal);
    ui->edtUsuario->setEnabled(!vLocal);
}

void TfrConfigConexao::pDesmarcar(QRadioButton* vRadio) {
    // Each radio button is alone on its tab, so Qt would keep it checked; the dialog itself
    // keeps the pair exclusive.
    vRadio->setAutoExclusive(false);
    vRadio->setChecked(false);
    vRadio->setAutoExclusive(true);
}

void TfrConfigConexao::pEscolherLocal() {
    if (ui->rbServer->isChecked())
        pDesmarcar(ui->rbServer);
    ui->rbLocal->setChecked(true);
    pHabilitarLocal(true);
}

void TfrConfigConexao::pEscolherServidor() {
    if (ui->rbLocal->isChecked())
        pDesmarcar(ui->rbLocal);
    ui->rbServer->setChecked(true);
    pHabilitarLocal(false);
}

void TfrConfigConexao::pEscolherArquivo() {
    const QString arquivo = Platform::FileChooser::chooseFile(this, FiltroBanco);
    if (arquivo.isEmpty())
        return;
    ui->edtCaminho->setText(ConfigConexao::fCaminhoEscolhido(arquivo));
}

void TfrConfigConexao::pBuscarConexao() {
    const QString cnpj = fConfigINI(QStringLiteral("EMPRESA"), QStringLiteral("CNPJ"));
    const QByteArray resposta = ConfigConexao::TBuscaConexao().fBuscar(cnpj);
    if (const auto caminho = ConfigConexao::fCaminhoDaResposta(resposta))
        ui->edtCaminho->setText(*caminho);
    else
        Platform::messages().plain(QStringLiteral("Erro no JSON"));
}

void TfrConfigConexao::pFocar(QWidget* vControle) {
    // A control on the tab that is not in front cannot take the focus: bring its tab first.
    for (int i = 0; i < ui->pgcConexao->count(); ++i)
        if (ui->pgcConexao->widget(i)->isAncestorOf(vControle))
            ui->pgcConexao->setCurrentIndex(i);
    vControle->setFocus();
}

void TfrConfigConexao::pConectar() {
    if (ui->rbServer->isChecked())
        pConectarServidor();
    else if (ui->rbLocal->isChecked())
        pConectarLocal();
    else
        Platform::messages().warning(
            QStringLiteral("Você deve marcar e configurar um tipo de conexão."));
}

void TfrConfigConexao::pConectarServidor() {
    // The emptiness tests look at the raw text: blanks alone pass and fail in the connection.
    const std::pair<QLineEdit*, QString> obrigatorios[] = {
        {ui->edtHost, QStringLiteral("Informe o HOST.")},
        {ui->edtUsuario, QStringLiteral("Informe o nome do usuário.")},
        {ui->edtSenha, QStringLiteral("Informe a senha de acesso.")},
    };
    for (const auto& [edit, aviso] : obrigatorios) {
        if (edit->text().isEmpty()) {
            Platform::messages().warning(aviso);
            pFocar(edit);
            return;
        }
    }

    const QString host = ConfigConexao::fTrim(ui->edtHost->text());
    const QString dataBase = ConfigConexao::fTrim(ui->edtDataBase->text());
    const QString usuario = ConfigConexao::fTrim(ui->edtUsuario->text());
    const QString senha = ConfigConexao::fTrim(ui->edtSenha->text());
    if (!conexao().ConectaServer(host, dataBase, usuario, senha)) {
        Platform::messages().warning(QStringLiteral(
            "Não foi possível conectar ao servidor WEB. Verifique as configurações."));
        wConectado = false;
        return;
    }

    fGravaINI(Secao, QStringLiteral("USUARIO"), usuario);
    fGravaINI(Secao, QStringLiteral("SENHA"), senha);
    fGravaINI(Secao, QStringLiteral("HOSTNAME"), host);
    fGravaINI(Secao, QStringLiteral("DATABASE"), dataBase);
    fGravaINI(Secao, QStringLiteral("GETDRIVERFUNC"),
              ConfigConexao::fTrim(ui->edtGetDriver->text()));
    fGravaINI(Secao, QStringLiteral("TIPO"), QStringLiteral("WEB"));
    Platform::messages().information(QStringLiteral("Conexão feita com sucesso."));
    wConectado = true;
    accept();
}

void TfrConfigConexao::pConectarLocal() {
    const QString caminho = ui->edtCaminho->text();
    if (caminho.isEmpty()) {
        Platform::messages().warning(QStringLiteral("Informe o caminho do Banco de Dados."));
        pFocar(ui->edtCaminho);
        return;
    }
    conexao(); // there is a connection module to connect
    if (!fConectaLocalPedindoSenha(caminho)) {
        Platform::messages().warning(QStringLiteral(
            "Não foi possível conectar ao servidor LOCAL. Verifique as configurações."));
        wConectado = false;
        return;
    }

    fGravaINI(Secao, QStringLiteral("CAMINHO"), caminho);
    fGravaINI(Secao, QStringLiteral("TIPO"), QStringLiteral("LOCAL"));
    Platform::messages().information(QStringLiteral("Conexão feita com sucesso."));
    wConectado = true;
    accept();
}

void TfrConfigConexao::done(int result) {
    // Without a working connection the program cannot run: whoever opened the dialog ends it.
    // A connection whose last open failed with the settings it still has is not tried again:
    // the answer would be the same, after the whole wait of a server that does not answer.
    Database::Connection* connection = DmConexao ? &DmConexao->FBConnection : nullptr;
    m_encerrou = !connection || connection->failedAsConfigured() ||
                 !TesteConexao(connection).fTesteConexao();
    QDialog::done(result);
}
