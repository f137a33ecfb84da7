#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QString>

#include <memory>

// Base class of the web clients. Every object drives the one client of dmHTTP (whichever
// module dmHTTP points at when a request is made), so headers and other request settings made
// through one object are in force for the next request of any object until changed.
//
// Request address of fGet/fPost/fPut/fDelete: fUrl + "/" + fEnpoint, exactly as they are.
// An answer with a status outside 200-299 (3xx included: redirections are not followed) is
// returned as data, see each operation; every other failure throws Platform::Failure and leaves
// the fields as they were.
class Thttp {
public:
    // Reads fUrl, fUserName and fPassword from API/URL, API/USUARIO and API/SENHA.
    Thttp();
    virtual ~Thttp();
    Thttp(const Thttp&) = delete;
    Thttp& operator=(const Thttp&) = delete;

    // Outcome of the last fPost: true after a 2xx answer, false after an error status.
    bool retorno() const { return Fretorno; }
    void Setretorno(bool value) { Fretorno = value; }
    // HTTP status of the last answer received through this object; 0 before any.
    int status() const { return m_status; }

    // Receives the answer bytes of fGetImg. The object owns the stream it created; a stream
    // given to SetArq stays its giver's, and the one held before is not released by the call.
    QBuffer* Arq() const { return FArq; }
    void SetArq(QBuffer* value) { FArq = value; }

    // Removes every custom header of the shared request (the content type is not one).
    void pLimparHeader();
    // Appends the custom header "vChave: vValor"; nothing when either is empty; a name already
    // present is kept and both lines are sent. A name or value that would break the header
    // line (line breaks, a colon in the name) throws.
    void pAddHeader(const QString& vChave, const QString& vValor);
    // JSON content type, "Authorization" from API/CHAVE as stored (none when empty), and the
    // decompressor.
    virtual void pMontarHeader();
    // The same with the given Authorization value instead of API/CHAVE, for a client that read
    // its settings already.
    void pMontarHeaderCom(const QString& autorizacao);
    // Basic-authentication preset with fUserName/fPassword and a 10000 ms connect time-out.
    virtual void pMontarHeaderBasic();

    // GET; the answer body as text, also after an error status.
    virtual QString fGet();
    // POST of jsonEnvio's bytes; the answer body as text; sets retorno, and fRetornoErro after an
    // error status.
    virtual QString fPost(const QByteArray& jsonEnvio);
    // PUT of jsonEnvio's bytes; the answer body as text after a 2xx, the empty string after an
    // error status (whose body goes to fRetornoErro).
    virtual QString fPut(const QByteArray& jsonEnvio);
    // DELETE; the answer body as text, also after an error status.
    virtual QString fDelete();
    // GET of fUrl alone: after a 2xx the answer bytes are written into Arq at its current
    // position and the result is true; after any error status nothing is written and the
    // result is false.
    bool fGetImg();

private:
    bool Fretorno = false;
    QBuffer* FArq = nullptr;

public:
    QString fPassword;
    QString fUserName;
    QString fUrl;
    QString fEnpoint;
    QString fRetornoErro;

private:
    std::unique_ptr<QBuffer> m_ownArq;
    int m_status = 0;
};
