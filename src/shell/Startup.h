#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

// The program's start-up and run: creates the long-lived modules in their fixed order, each
// once and stored in its global variable, then the main window (hidden); makes sure a database
// connection exists, falling back to the connection setup dialog; and only then shows the main
// window maximised and runs the message loop. Owns all of them until it is destroyed, which
// releases them in the reverse order and clears their variables.
class TStartup {
public:
    // Exit status of a run that ended before the main window could show.
    static constexpr int ExitWithoutConnection = 1;

    TStartup();
    ~TStartup();
    TStartup(const TStartup&) = delete;
    TStartup& operator=(const TStartup&) = delete;

    // Starts opening the configured embedded database in the background, before anything else
    // of the program exists, so that the connection check at start-up finds it open; does
    // nothing for a database on a server. Shows nothing, whatever happens.
    static void pAquecerBanco();

    // The whole run; returns the program's exit status.
    int fRun();

    // Ends the application: the message loop will not start. The setup dialog asks for this
    // when it closes without a working connection.
    void Terminate() { m_terminated = true; }
    bool Terminated() const { return m_terminated; }

private:
    void pCriarModulos();
    bool fConectaBD();
    template <class T> void pCriar(T*& vVariavel);

    struct Owned {
        std::unique_ptr<QObject> object;
        std::function<void()> clearVariable;
    };
    std::vector<Owned> m_owned; // in creation order
    bool m_terminated = false;
};
