#include "shell/Application.h"
#include "shell/Apresentacao.View.h"
#include "shell/Menu.View.h"
#include "trips/Pesquisar.View.h"

// The program reads no command line: argc/argv only reach Qt.
int main(int argc, char** argv) {
    // The embedded browser takes its process settings before the application object exists.
    pPrepararNavegador();
    TApplication application(argc, argv);
    // "Enviar Viagens" hosts a new trip search window at each opening.
    TfrMenu::registrarPesquisar([] { return frPesquisarViagem = new TfrPesquisarViagem(); });
    return application.Run();
}
