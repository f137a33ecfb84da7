#pragma once

#include "database/Connection.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The connection module: the program's one SQL connection FBConnection, which every query,
// statement and dataset of every module names, and the start-up check fConectaBD.
class TDmConexao : public QObject {
    Q_OBJECT

public:
    explicit TDmConexao(QObject* parent = nullptr);

    // Connects FBConnection to the Firebird database at vCaminho as SYSDBA, with the
    // administrator password of the installation (CONEXAO/SENHA_SYSDBA). An empty path returns
    // false without touching the connection; a failed open returns false and leaves its text in
    // FBConnection.lastError().
    bool ConectaLocal(QString vCaminho);
    // The same with this SYSDBA password instead of the stored one.
    bool ConectaLocal(QString vCaminho, QString vSenhaSysdba);
    // Connects FBConnection to SQL Server database vDataBase (may be empty) on host vHost
    // ("host", "host,port" or "host\instance") as vNomeUser. An empty host, user or password
    // returns false without touching the connection.
    bool ConectaServer(QString vHost, QString vDataBase, QString vNomeUser, QString vSenha);

    Database::Connection FBConnection;
};

// The instance that the program uses; the application object creates and owns it (tests make
// their own and point this at it).
extern TDmConexao* DmConexao;

// Closes the connection FbConecta and opens it again: true when it opened.
class TesteConexao {
public:
    explicit TesteConexao(Database::Connection* connection) : FbConecta(connection) {}
    // The suite names this method after its class; in C++ that name is the constructor's.
    bool fTesteConexao();

    Database::Connection* FbConecta;
};

// Sets every client dataset owned by the data module vDM inactive.
void fDesativaCDS(QObject* vDM);

// The connection setup dialog as fConectaBD sees it: shows a new dialog modally and returns
// its "connected" flag. The dialog's module registers it; with none registered, fConectaBD
// behaves as if the dialog closed without connecting.
using SetupDialogRunner = std::function<bool()>;
void setSetupDialogRunner(SetupDialogRunner runner);

// Asks the user for the SYSDBA password of the Firebird server of vCaminho (as configured), which
// refused the stored one with the reason vMotivo: the password typed, or nothing when the user
// gave up. The dialog's module registers it; with none registered (integrador-cli) nobody is
// asked.
using SysdbaPasswordPrompt =
    std::function<std::optional<QString>(const QString& vCaminho, const QString& vMotivo)>;
void setSysdbaPasswordPrompt(SysdbaPasswordPrompt prompt);

// ConectaLocal(vCaminho); when the server refuses the SYSDBA login, asks for the password
// (again after each refusal) until it connects or the user gives up. A password that connected
// is stored (protected) in CONEXAO/SENHA_SYSDBA.
bool fConectaLocalPedindoSenha(const QString& vCaminho);

// The start-up check's text for a Firebird connection that failed: E5 for a file opened here,
// naming the server and path as configured for one on a server.
QString fFalhaConexaoLocal(const QString& vCaminho);

// The start-up check: reads the settings, connects DmConexao, falls back to the setup dialog
// with the messages E1-E5; true when the program has a database connection and may run.
bool fConectaBD();

// The texts of the start-up check.
namespace ConexaoMensagens {
inline const QString E1 = QStringLiteral(
    "As configurações do Banco de Dados não foram encontradas. Configure para iniciar o sistema.");
inline const QString E2 = QStringLiteral(
    "Configuração do servidor Web não encontrada. Configure para iniciar a aplicação.");
inline const QString E3 = QStringLiteral(
    "Não foi possível estabelecer uma conexão com o Servidor Web. Verifique sua conexão.");
inline const QString E4 = QStringLiteral(
    "Configuração do servidor local não encontrada. Configure para iniciar a aplicação.");
inline const QString E5 = QStringLiteral(
    "Não foi possível estabelecer uma conexão com o Servidor local. Verifique sua conexão.");
// E5 for a database on a Firebird server: %1 is CONEXAO/CAMINHO as configured.
inline const QString E5Servidor = QStringLiteral(
    "Não foi possível estabelecer uma conexão com o servidor Firebird de %1. Verifique sua "
    "conexão.");
} // namespace ConexaoMensagens
