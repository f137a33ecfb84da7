#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The logic of the connection setup dialog that needs no window: turning a chosen file into the
// path the connection takes, and asking the maker's lookup server for a company's path.
namespace ConfigConexao {

// Trims characters of code 32 and below at both ends (the same rule for edits and answers).
QString fTrim(const QString& vTexto);

// The chosen database file as the connection takes it: upper-cased (a to z only) and, for a
// network path, with a share named after a drive C to G turned into "drive:". A path of this
// machine's own file system ("/..."), where letter case names another file, is kept as chosen.
QString fCaminhoEscolhido(const QString& vArquivo);

// The database path in a lookup answer: member "caminho" of a JSON object, trimmed, with every
// "-" turned back into "\". Empty when the answer is not such an object.
std::optional<QString> fCaminhoDaResposta(const QByteArray& vResposta);

// Asks the maker's lookup server for the database path of a company: GET "ConexaoServidor"
// under EMPRESA/URL_CONEXAO with the query "cnpj", basic authentication as "Tolmar" with
// EMPRESA/SENHA_CONEXAO, TLS 1.2 only with the server's certificate verified (the system's
// authorities, or API/CERTIFICADOS) and the time-outs of API/TEMPO_CONEXAO and API/TEMPO_LIMITE.
class TBuscaConexao {
public:
    static constexpr const char* UserName = "Tolmar";

    // Reads the server's address and password from config.ini.
    TBuscaConexao();

    // The answer body, whatever the HTTP status (an error page is read like any answer).
    // A transport failure (no address, refused, unresolved name, TLS, time-out) throws
    // Platform::Failure with the transport's own text.
    QByteArray fBuscar(const QString& vCnpj) const;

    // The address that fBuscar asks for this CNPJ.
    QString fUrl(const QString& vCnpj) const;

private:
    QString m_baseUrl;
    QString m_senha;
};

} // namespace ConfigConexao
