#pragma once

#include <QMap>
#include <QString>

namespace LocalHttp {
class Server;
struct Answer;
struct Request;
} // namespace LocalHttp

// A stand-in for the maker's connection-lookup server, for the demo and the tests. It answers
// one call:
//
//   GET /ConexaoServidor?cnpj=N   basic authentication "Tolmar" and the password
//     200 {"caminho": "SRV:C:-DADOS-BASE.FDB"}   the company's path, every "\" written as "-"
//     401 {"mensagem": ...}                      missing or wrong credentials
//     404 {"mensagem": ...}                      no company with that CNPJ, or another resource
//
// CNPJs are compared by their digits, so "12.345.678/0001-90" and "12345678000190" name the
// same company. The map is fixed when the sandbox is made; handlers only read it, so they may
// run on several server threads at once.
class LookupSandbox {
public:
    static constexpr const char* UserName = "Tolmar";

    struct Options {
        QString password;
        QMap<QString, QString> paths; // CNPJ (any mask) -> database path
    };

    explicit LookupSandbox(Options options);

    // Routes the call on the server; the sandbox must outlive it.
    void serve(LocalHttp::Server& server) const;
    LocalHttp::Answer answer(const LocalHttp::Request& request) const;

    // A map file: one "CNPJ=path" per line; blank lines and lines starting with "#" are
    // skipped. Throws std::runtime_error when the file cannot be read or a line has no "=".
    static QMap<QString, QString> readMap(const QString& file);

private:
    QString m_password;
    QMap<QString, QString> m_pathsByDigits;
};
