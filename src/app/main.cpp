#include "shell/Application.h"
#include "shell/Apresentacao.View.h"

// The program reads no command line: argc/argv only reach Qt.
int main(int argc, char** argv) {
    // The embedded browser takes its process settings before the application object exists.
    pPrepararNavegador();
    TApplication application(argc, argv);
    return application.Run();
}
