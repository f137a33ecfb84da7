#pragma once

#include <QDialog>

#include <memory>

class QAction;

namespace Ui {
class TfrConfigConexao;
}

// The connection setup dialog: the user chooses a local Firebird file or a SQL Server login,
// tries it, and on success the settings go to config.ini. The start-up check opens it modally
// and reads wConectado afterwards.
//
// Closing it by any means tests the program's connection once more; when that fails the dialog
// ends the application: fEncerrouAplicacao() tells the caller, who stops the program (the
// dialog only runs before the main loop, so there is no loop of its own to end).
class TfrConfigConexao : public QDialog {
    Q_OBJECT

public:
    static inline const QString FiltroBanco = QStringLiteral("Banco de Dados Tolmar|*.fdb");

    explicit TfrConfigConexao(QWidget* parent = nullptr);
    ~TfrConfigConexao() override;

    // True after a successful connection made in this dialog, false again after a failed one.
    bool wConectado = false;

    bool fEncerrouAplicacao() const { return m_encerrou; }

    // The buttons' actions, public so that they can be run without a click.
    void pEscolherArquivo();
    // A transport failure of the lookup throws Platform::Failure; the dialog stays open.
    void pBuscarConexao();
    void pConectar();

    // Runs the closing test whatever closes the dialog ("Conectar", "Cancelar", close box, Esc).
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void pCarregarConfiguracao();
    void pEscolherLocal();
    void pEscolherServidor();
    void pHabilitarLocal(bool vLocal);
    void pDesmarcar(class QRadioButton* vRadio);
    void pFocar(QWidget* vControle);
    void pConectarServidor();
    void pConectarLocal();

    std::unique_ptr<Ui::TfrConfigConexao> ui;
    QAction* m_btnCaminho = nullptr;
    bool m_encerrou = false;
};
