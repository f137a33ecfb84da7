#pragma once

#include "web/HttpClient.h"

#include <QObject>

// The HTTP module: the program's one HTTP client IdHTTP with its TLS layer, kept for the whole
// run so that its connection, cookies, decompressor and request settings carry over from one
// request to the next.
//
// The constructor reads the client's time-outs (API/TEMPO_CONEXAO, API/TEMPO_LIMITE, seconds;
// 10 and 60 when missing or not a positive number) and the CA bundle (API/CERTIFICADOS; the
// system's store when empty; a relative path is taken from the executable's folder) and the
// answer size limit (API/LIMITE_RESPOSTA, MiB; 64 when missing or not a positive number).
class TdmHTTP : public QObject {
    Q_OBJECT

public:
    explicit TdmHTTP(QObject* parent = nullptr);
    ~TdmHTTP() override;

    Web::HttpClient& IdHTTP() { return m_client; }
    // The TLS layer that IdHTTP uses for https addresses.
    const Web::TlsSettings& IdSSLIOHandlerSocketOpenSSL1() const { return m_client.tls(); }

private:
    Web::HttpClient m_client;
};

// The instance that the program uses; the application object creates and owns it (tests make
// their own and point this at it).
extern TdmHTTP* dmHTTP;
