#pragma once

#include <QColor>
#include <QHash>
#include <QWidget>
#include <functional>
#include <memory>

class QDialog;
class QLabel;
class TLib;

namespace Platform {
class ControlPack;
}

namespace Ui {
class TfrMenu;
}

// The program's main window: a top bar with the web icons, the side menu and the content panel
// pnlForms, in which the working windows are hosted without borders, one at a time.
class TfrMenu : public QWidget {
    Q_OBJECT

public:
    // The working windows of the later folders (trip search, geolocation) are created through
    // these, so the shell does not depend on them; an entry without one does nothing. The
    // hosted one returns a new window without parent, the modal one a dialog over `parent`.
    using FabricaHospedada = std::function<QWidget*()>;
    using FabricaModal = std::function<QDialog*(QWidget* parent)>;
    static void registrarPesquisar(FabricaHospedada fabrica);
    static void registrarAtualizacao(FabricaModal fabrica);

    explicit TfrMenu(QWidget* parent = nullptr);
    ~TfrMenu() override;

    // Hosts the already created window vForm inside vPanel, filling it, on top of anything hosted
    // there before (which is released: earlier windows are never shown again).
    void AbreForm(QWidget* vForm, QWidget* vPanel);
    void pAbrirApresentacao();
    void pAbrirPesquisar();
    void pAbrirAtualizacao();
    void pAbrirConfig();
    // Does ahead of time what the first showMaximized would do short of putting the window on
    // the screen: the native window, the styles and fonts of every control, and the layout; and
    // starts drawing its pictures (icons, background art) at their sizes on another thread.
    // Start-up calls it while the database is being opened, so that the window appears sooner.
    void pPrepararExibicao();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Pagina { Inicial, Produto, Manual, Videos };

    void FormCreate();
    void FormShow();
    void pPassoWeb(Pagina pagina);
    static void pColorir(QWidget* painel, const QColor& cor);
    static void pLegenda(QLabel* legenda, int pixels);
    void pLigar(QWidget* elemento, std::function<void()> acao);

    std::unique_ptr<Ui::TfrMenu> ui;
    std::unique_ptr<TLib> oLib;
    std::unique_ptr<Platform::ControlPack> m_controlPack;
    QHash<QObject*, std::function<void()>> m_acoes;
    bool m_aguardandoExibicao = false;
};

// The main window of the run, created by the application object.
extern TfrMenu* frMenu;
