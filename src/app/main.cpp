#include "database/EngineConfiguration.h"
#include "platform/CoreDumps.h"
#include "platform/FontWarmUp.h"
#include "shell/Application.h"
#include "shell/Apresentacao.View.h"
#include "shell/Menu.View.h"
#include "shell/Startup.h"

#if defined(__SANITIZE_ADDRESS__)
// Sanitizer builds only: the Firebird client and engine keep process-long allocations that
// LeakSanitizer would report at exit, turning a good run into a failed exit status.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfbclient\nleak:libEngine12\nleak:libfontconfig\nleak:libQt6Gui\n"
           "leak:libQt6Core\nleak:libQt6WebEngineCore\nleak:libdbus\nleak:libglib\n";
}
#endif

// The program reads no command line: argc/argv only reach Qt.
int main(int argc, char** argv) {
    // A crash must not write the settings' secrets into a core file.
    Platform::disableCoreDumps();
    // Before the warm-up thread loads the database client: embedded files are shared with
    // integrador-cli (SuperClassic), which needs the programs' own Firebird configuration.
    Database::EngineConfiguration::apply();
    // The database engine loads on a thread of its own while the windows are built, and the
    // font configuration on another while the application object is made.
    TStartup::pAquecerBanco();
    Platform::FontWarmUp::start();
    // The embedded browser takes its process settings before the application object exists.
    pPrepararNavegador();
    TApplication application(argc, argv);
    return application.Run();
}
