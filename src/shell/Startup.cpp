#include "shell/Startup.h"

#include "platform/FontWarmUp.h"
#include "platform/TerminationSignals.h"

#include "config/Settings.h"
#include "database/EngineWarmUp.h"
#include "database/uDmConexao.h"
#include "dialogs/uFrConfigConexao.h"
#include "dialogs/uFrSenhaSysdba.h"
#include "geolocation/Cadastro.Model.LatLong.h"
#include "geolocation/Cadastro.View.LatLongDao.h"
#include "shell/Menu.View.h"
#include "shell/suite/uDmCadastro.h"
#include "shell/suite/uDmCadastroSerie.h"
#include "shell/suite/uDmNota.h"
#include "shell/suite/uDmPesquisa.h"
#include "shell/suite/uDmRegras.h"
#include "shell/suite/uDmRegras2.h"
#include "trips/Pesquisar.View.h"
#include "trips/Viagem.Model.Principal.h"
#include "web/uDmHttp.h"

#include <QApplication>

TStartup::TStartup() = default;

TStartup::~TStartup() {
    setSetupDialogRunner(nullptr);
    setSysdbaPasswordPrompt(nullptr);
    Database::EngineWarmUp::finish();
    Platform::FontWarmUp::finish();
    // The main window first, the connection module last.
    while (!m_owned.empty()) {
        m_owned.back().object.reset();
        m_owned.back().clearVariable();
        m_owned.pop_back();
    }
}

template <class T> void TStartup::pCriar(T*& vVariavel) {
    auto module = std::make_unique<T>();
    vVariavel = module.get();
    m_owned.push_back({std::move(module), [&vVariavel] { vVariavel = nullptr; }});
}

void TStartup::pCriarModulos() {
    pCriar(DmConexao);
    pCriar(dmViagem);
    pCriar(dmHTTP);
    pCriar(dmCadastroSerie);
    pCriar(dmRegras);
    pCriar(dmPesquisa);
    pCriar(dmCadastro);
    pCriar(dmRegras2);
    pCriar(dmNota);
    pCriar(dmLatLong);
    // The entries of the main window's side menu that open the working windows: "Enviar
    // Viagens" hosts a new trip search window at each opening, "Localização Cadastro" shows a
    // new geolocation window modally over the main window.
    TfrMenu::registrarPesquisar([] { return frPesquisarViagem = new TfrPesquisarViagem(); });
    TfrMenu::registrarAtualizacao([](QWidget* dono) { return new TfrAtualizacao(dono); });
    // The main window is made now but shown only once the connection is there.
    pCriar(frMenu);
}

void TStartup::pAquecerBanco() {
    try {
        if (Settings::read(QStringLiteral("CONEXAO"), QStringLiteral("TIPO")) ==
            QStringLiteral("LOCAL"))
            Database::EngineWarmUp::start(
                Settings::read(QStringLiteral("CONEXAO"), QStringLiteral("CAMINHO")));
    } catch (const std::exception&) {
        // An unreadable settings file is reported by the connection check, in its place.
    }
}

bool TStartup::fConectaBD() {
    // A Firebird server that refuses the stored SYSDBA password: the user is asked for it.
    setSysdbaPasswordPrompt(&TfrSenhaSysdba::fPedir);
    setSetupDialogRunner([this] {
        // The dialog may open another database; the warm-up's one is not held meanwhile.
        Database::EngineWarmUp::finish();
        TfrConfigConexao dialog;
        dialog.exec();
        if (dialog.fEncerrouAplicacao())
            Terminate();
        return dialog.wConectado;
    });
    const bool conectado = ::fConectaBD();
    Database::EngineWarmUp::finish();
    return conectado;
}

int TStartup::fRun() {
    pCriarModulos();
    // The window's layout measures its captions next: the font configuration read ahead
    // (main) is waited for, not read a second time.
    Platform::FontWarmUp::finish();
    // While the engine opens the database on its own thread, the window gets ready to show.
    frMenu->pPrepararExibicao();
    if (!fConectaBD() || m_terminated)
        return ExitWithoutConnection;
    frMenu->showMaximized();
    // The database client, loaded by now, puts its own answer to SIGTERM and SIGINT in place;
    // the program's own answer (end the message loop) takes them back.
    Platform::TerminationSignals::take();
    return QApplication::exec();
}
