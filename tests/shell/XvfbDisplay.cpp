// The display of the tests that need real native windows: a private Xvfb server for the test
// process, ended with the process.
#include <QByteArray>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// On a real display the browser engine loads the GL driver and unloads it before the process
// ends: what the driver keeps for the process's life then shows as leaks of an unknown module,
// which no suppression can name. Leak checking is off for this binary alone.
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }

namespace {

class Xvfb {
public:
    // The display number is our own choice, away from the low numbers that other servers of the
    // machine take (a server that only holds the abstract socket of a number leaves no lock
    // file, and a client asking for that number would reach it): Xvfb refuses a number in use,
    // and the next one is tried.
    Xvfb() {
        const int base = 100 + int(getpid() % 800);
        for (int numero = base; numero < base + 40 && m_display.empty(); ++numero) {
            struct stat trava {};
            if (stat(("/tmp/.X" + std::to_string(numero) + "-lock").c_str(), &trava) == 0)
                continue;
            iniciar(numero);
        }
    }
    ~Xvfb() { parar(); }
    const std::string& display() const { return m_display; }

private:
    void iniciar(int numero) {
        int canal[2];
        if (pipe(canal) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            close(canal[0]);
            const std::string display = ":" + std::to_string(numero);
            const std::string fd = std::to_string(canal[1]);
            std::freopen("/dev/null", "w", stderr);
            execlp("Xvfb", "Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-screen", "0",
                   "1280x800x24", "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(canal[1]);
        // Xvfb writes the display number and a new line once it takes connections, nothing
        // when it gave up. The pipe stays open until the whole line is read: Xvfb ends when it
        // cannot write it.
        std::string linha;
        char letra = 0;
        while (m_pid > 0 && linha.find('\n') == std::string::npos && read(canal[0], &letra, 1) == 1)
            linha += letra;
        close(canal[0]);
        if (linha.find('\n') != std::string::npos)
            m_display = ":" + std::to_string(numero);
        else
            parar();
    }
    void parar() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
    }

    pid_t m_pid = -1;
    std::string m_display;
};

} // namespace

namespace Testing {

QByteArray prepareDisplay() {
    static Xvfb servidor;
    if (servidor.display().empty()) {
        std::fprintf(stderr, "Xvfb não iniciou (scripts/install-deps instala o pacote xvfb)\n");
        std::exit(1);
    }
    setenv("DISPLAY", servidor.display().c_str(), 1);
    return "xcb";
}

} // namespace Testing
