/*
 * Opens the program's database connection from the CONEXAO settings and turns to the user when
 * that fails. fConectaBD leads: it reads TIPO, tries a server or a local database through
 * DmConexao, and on failure shows a message and the setup dialog. The dialog and the password
 * prompt are callbacks handed in through setters, so they must be registered before fConectaBD
 * runs to have any effect. Exceptions from opening end here as false.
 */
#include "database/uDmConexao.h"

#include "config/uConfigIni.h"
#include "database/Backend.h"
#include "database/ClientDataSet.h"
#include "platform/MessageService.h"

// Starts null and must point to a TDmConexao before fConectaBD or fConectaLocalPedindoSenha is
// called, as both dereference it unchecked.
TDmConexao* DmConexao = nullptr;

namespace {

// A static inside the function is built on first use, so the setter works even during the start-up
// of other static objects.
SysdbaPasswordPrompt& sysdbaPasswordPrompt() {
    static SysdbaPasswordPrompt prompt;
    return prompt;
}

SetupDialogRunner& setupDialogRunner() {
    static SetupDialogRunner runner;
    return runner;
}

// A new setup dialog, shown modally; its "connected" flag.
bool runSetupDialog() {
    // With no runner registered the answer is false, the same as a dialog that did not connect.
    const SetupDialogRunner& runner = setupDialogRunner();
    return runner ? runner() : false;
}

QString setting(const char* key) {
    return fConfigINI(QStringLiteral("CONEXAO"), QString::fromLatin1(key));
}

} // namespace

TDmConexao::TDmConexao(QObject* parent) : QObject(parent) {
    FBConnection.setDriver(Database::Driver::Firebird);
    FBConnection.setParam(QStringLiteral("SQLDialect"), QStringLiteral("3"));
    FBConnection.setParam(QStringLiteral("ServerCharSet"), QStringLiteral("WIN1252"));
}

bool TDmConexao::ConectaLocal(QString vCaminho) {
    // The administrator password is a protected setting of the installation, never shown.
    return ConectaLocal(std::move(vCaminho), setting("SENHA_SYSDBA"));
}

bool TDmConexao::ConectaLocal(QString vCaminho, QString vSenhaSysdba) {
    // Returns before anything is touched, so an open connection stays open and lastError() keeps
    // its earlier text.
    if (vCaminho.isEmpty())
        return false;
    try {
        FBConnection.close();
        FBConnection.setDriver(Database::Driver::Firebird);
        // Removes what an earlier attempt left, such as the HOSTNAME of ConectaServer. It takes
        // the constructor's dialect and character set along, so both are set again below.
        FBConnection.clearParams();
        FBConnection.setParam(QStringLiteral("DATABASE"), vCaminho);
        FBConnection.setParam(QStringLiteral("PASSWORD"), vSenhaSysdba);
        FBConnection.setParam(QStringLiteral("USER_NAME"), QStringLiteral("SYSDBA"));
        FBConnection.setParam(QStringLiteral("SQLDialect"), QStringLiteral("3"));
        FBConnection.setParam(QStringLiteral("ServerCharSet"), QStringLiteral("WIN1252"));
        // How long a Firebird server may take to answer; an embedded file ignores it.
        FBConnection.setParam(QStringLiteral("ConnectTimeout"), setting("TEMPO_CONEXAO"));
        FBConnection.open();
        return true;
    } catch (const std::exception&) {
        return false; // the reason stays in FBConnection.lastError()
    }
}

bool TDmConexao::ConectaServer(QString vHost, QString vDataBase, QString vNomeUser,
                               QString vSenha) {
    // An empty vDataBase is let through, unlike the other three, and goes to the driver as it is.
    if (vHost.isEmpty() || vNomeUser.isEmpty() || vSenha.isEmpty())
        return false;
    try {
        FBConnection.close();
        FBConnection.clearParams();
        FBConnection.setParam(QStringLiteral("DATABASE"), vDataBase);
        FBConnection.setParam(QStringLiteral("USER_NAME"), vNomeUser);
        FBConnection.setParam(QStringLiteral("PASSWORD"), vSenha);
        FBConnection.setParam(QStringLiteral("HOSTNAME"), vHost);
        FBConnection.setDriver(Database::Driver::SqlServer);
        FBConnection.open();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TesteConexao::fTesteConexao() {
    try {
        // Closed first so that the test makes a real new connection; on success it stays open.
        FbConecta->close();
        FbConecta->open();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void fDesativaCDS(QObject* vDM) {
    if (!vDM)
        return;
    // findChildren searches the whole object tree below vDM, so data sets nested in other children
    // are closed too.
    for (Database::ClientDataSet* dataSet : vDM->findChildren<Database::ClientDataSet*>())
        dataSet->close();
}

void setSysdbaPasswordPrompt(SysdbaPasswordPrompt prompt) {
    sysdbaPasswordPrompt() = std::move(prompt);
}

bool fConectaLocalPedindoSenha(const QString& vCaminho) {
    if (DmConexao->ConectaLocal(vCaminho))
        return true;
    const SysdbaPasswordPrompt& prompt = sysdbaPasswordPrompt();
    // Asks again only while the login is what failed; any other failure, such as a missing file,
    // ends the loop and gives false. A wrong password entered here is refused in turn and leads to
    // the next prompt, with the newest error text.
    while (prompt && DmConexao->FBConnection.loginRefused()) {
        const std::optional<QString> senha =
            prompt(vCaminho, DmConexao->FBConnection.lastError());
        if (!senha)
            return false;
        if (DmConexao->ConectaLocal(vCaminho, *senha)) {
            // Saved only after it has opened the database, so a mistyped password never replaces
            // the stored one.
            fGravaINI(QStringLiteral("CONEXAO"), QStringLiteral("SENHA_SYSDBA"), *senha);
            return true;
        }
    }
    return false;
}

QString fFalhaConexaoLocal(const QString& vCaminho) {
    return Database::Detail::hasServerPart(vCaminho)
               ? ConexaoMensagens::E5Servidor.arg(vCaminho)
               : ConexaoMensagens::E5;
}

void setSetupDialogRunner(SetupDialogRunner runner) {
    setupDialogRunner() = std::move(runner);
}

bool fConectaBD() {
    using namespace ConexaoMensagens;
    auto& messages = Platform::messages();
    bool result = false;

    if (setting("TIPO").isEmpty()) {
        messages.error(E1);
        result = runSetupDialog();
    }

    // TIPO is read anew for each block, not kept in a variable, because a dialog may have changed
    // it. If the one in this block switches WEB to LOCAL, the LOCAL block below runs in the same
    // call.
    if (setting("TIPO") == QStringLiteral("WEB")) {
        const QString host = setting("HOSTNAME");
        const QString user = setting("USUARIO");
        const QString password = setting("SENHA");
        if (!host.isEmpty() && !user.isEmpty() && !password.isEmpty()) {
            if (DmConexao->ConectaServer(host, setting("DATABASE"), user, password)) {
                result = true;
            } else {
                messages.error(E3);
                if (runSetupDialog())
                    result = true;
            }
        } else {
            messages.error(E2);
            if (runSetupDialog())
                result = true;
        }
    }

    if (setting("TIPO") == QStringLiteral("LOCAL")) {
        const QString path = setting("CAMINHO");
        if (!path.isEmpty()) {
            if (fConectaLocalPedindoSenha(path)) {
                result = true;
            } else {
                messages.error(fFalhaConexaoLocal(path));
                if (runSetupDialog())
                    result = true;
            }
        } else {
            messages.error(E4);
            if (runSetupDialog())
                result = true;
        }
    }

    if (setting("TIPO") != QStringLiteral("LOCAL")) {
        // Any other kind (WEB, none, or a word the program does not know): the connection as it
        // stands decides.
        Database::Connection& connection = DmConexao->FBConnection;
        // Each branch here sets result, replacing what the blocks above found: a dialog's answer
        // does not count unless the connection is really open.
        if (connection.isOpen()) {
            result = true;
        } else if (connection.failedAsConfigured()) {
            // The same settings failed a moment ago (a "WEB" server that is down, and no dialog
            // connected): opening again would only make the user wait out the login time-out a
            // second time for the same answer.
            result = false;
        } else {
            // Reached, for example, with an unknown TIPO when nothing above has tried to connect
            // yet.
            try {
                connection.open();
                result = true;
            } catch (const std::exception&) {
                result = false;
            }
        }
    }
    return result;
}
