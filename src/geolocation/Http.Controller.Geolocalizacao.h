#pragma once

#include "geolocation/Geolocalizacao.Controller.Result.h"
#include "web/uClasse.HTTP.h"

#include <QString>

#include <memory>
#include <optional>

// The geocoding client: one address (street, house number, district, state) to coordinates
// through the Google Geocoding API, or any service that answers the same way:
//
//   GET <GEOLOCALIZACAO/URL>/geocode/json?address=<street>,<number>,<district>,<state>&key=<key>
//
// The base address defaults to Google's; the key is GEOLOCALIZACAO/CHAVE (stored protected).
// API/CHAVE, when set, also travels as the Authorization header, as with every request of the
// transport. These three are read once, at the first lookup of the object or when
// pLerConfiguracao is called (a run calls it at its start), not at each lookup: a run of a
// thousand customers would otherwise read the file and unprotect the key a thousand times.
class THttpGeolocalizacao : public Thttp {
public:
    static inline const QString UrlGoogle = QStringLiteral("https://maps.googleapis.com/maps/api");

    THttpGeolocalizacao();
    ~THttpGeolocalizacao() override;

    // Street, district and state keep every blank as "+", the query's sign for it; the house
    // number is kept as given and trimmed when the query is built.
    const QString& logradouro() const { return Flogradouro; }
    const QString& bairro() const { return Fbairro; }
    const QString& uf() const { return Fuf; }
    const QString& numero() const { return Fnumero; }
    void Setlogradouro(const QString& value);
    void Setbairro(const QString& value);
    void Setuf(const QString& value);
    void Setnumero(const QString& value);

    // One lookup of the four parts set. False without a request when the street, the district
    // or the state (trimmed) is empty; false when the request fails or the answer is not a JSON
    // object (FGeo then keeps the previous answer, and falha() says why). True when an answer
    // was read into FGeo, whatever its status or number of results: an empty answer or null
    // leaves FGeo without an object. Never throws.
    bool FConsumir();

    // "geocode/json?address=...&key=..." for the parts set now and the given key.
    QString fEndereco(const QString& chave) const;
    // The base address of the service: GEOLOCALIZACAO/URL without trailing "/", Google's when
    // empty.
    static QString fUrlServico();

    // Reads the service's address, its key and API/CHAVE anew for the lookups that follow.
    void pLerConfiguracao();
    // JSON content type, the Authorization header of the settings read, and the decompressor.
    void pMontarHeader() override;

    // Why the last FConsumir returned false; empty after a true.
    const QString& falha() const { return FFalha; }

    std::unique_ptr<TGeolocalizacaoResult> FGeo;

private:
    struct Configuracao {
        QString url;
        QString chave;
        QString autorizacao;
    };
    std::optional<Configuracao> FConfiguracao;
    QString Flogradouro;
    QString Fbairro;
    QString Fuf;
    QString Fnumero;
    QString FFalha;
};
