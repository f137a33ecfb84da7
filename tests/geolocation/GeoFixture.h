#pragma once

#include "GeoSandbox.h"
#include "database/Connection.h"
#include "geolocation/Cadastro.Controller.LatLongDao.h"
#include "geolocation/Cadastro.Model.LatLong.h"
#include "httpserver/LocalServer.h"
#include "support/FirebirdFixture.h"
#include "support/RecordingMessageService.h"
#include "support/TestFolder.h"
#include "web/uDmHttp.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

void PrintTo(const QString& text, std::ostream* out);

namespace Testing {

// A key shaped like Google's (39 characters).
inline const QString GeoKey = QStringLiteral("AIzaSyTeste-Corvana_0123456789abcdefghi");

// One CADASTRO row for a script; an empty latitude or longitude is null.
QString customerRow(int code, const QString& street, const QString& number,
                    const QString& district, const QString& state, const QString& type = "CL",
                    const QString& latitude = QString(), const QString& longitude = QString());

// The progress bar as the run drives it, step by step.
struct RecordingGauge : TGauge {
    void pFaixa(int minimo, int maximo) override {
        steps << QStringLiteral("faixa %1..%2").arg(minimo).arg(maximo);
        position = minimo;
    }
    void AddProgress(int valor) override { position += valor; }
    QStringList steps;
    int position = -1;
};

// A run with short pauses between retries that keeps what became of each customer and lets a
// test act after each one.
class RecordingRun : public TCadastroLatLong {
public:
    RecordingRun();
    std::vector<TTentativaLatLong> tried;
    std::function<void(const TTentativaLatLong&)> afterEach;

protected:
    void pClienteTratado(const TTentativaLatLong& tentativa) override;
};

// config.ini pointing the geocoding client at the sandbox (key GeoKey, misses "Beco Perdido",
// "Rua do Equador" at latitude 0), the program's HTTP module, and, with useDatabase, a
// Firebird file with the given customers and the geolocation data module on it.
class GeoTest : public ::testing::Test {
protected:
    GeoTest();
    ~GeoTest() override;

    void useDatabase(const QString& script);
    // Read through a connection of its own.
    Database::Value scalar(const QString& sql, const Database::Params& params = {}) const;
    // LATITUDE and LONGITUDE of a customer as stored, "null" for null.
    QString coordinates(int code) const;
    // The addresses the sandbox was asked for, in order.
    QStringList addresses() const;

    TestFolder folder;
    RecordingMessageService messages;
    GeoSandbox sandbox;
    LocalHttp::Server server;
    std::unique_ptr<TdmHTTP> http;
    std::unique_ptr<FirebirdDatabase> database;
    std::unique_ptr<ConnectedModule> module;
    std::unique_ptr<TdmLatLong> dm;
};

} // namespace Testing
