#pragma once

#include "TripSandbox.h"
#include "database/Connection.h"
#include "httpserver/LocalServer.h"
#include "support/FirebirdFixture.h"
#include "support/RecordingMessageService.h"
#include "support/TestFolder.h"
#include "trips/Viagem.Model.Principal.h"
#include "trips/ViagemTitulo.Controller.Dao.h"
#include "web/uDmHttp.h"

#include <QDate>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

void PrintTo(const QString& text, std::ostream* out);

namespace Testing {

// Route 10 (vehicle "ABC1D23") has the open orders P001 and P003 of a customer with coordinates
// and P002 of one without (the sandbox answers "Sem coordenadas"); route 20 has no vehicle and
// the open order P004. All of 15/03/2024.
extern const char* const clientRows;

// What one send left behind.
struct SendOutcome {
    bool ok = false;
    QStringList lines; // retornomensagem
    QString falha;
    QString retornoErro;
};

// The service's side: the sandbox on a local server, with the user "motorista", a password
// that needs escaping in a query and the token "tok-123". config.ini points the client at it.
struct SandboxService {
    static inline const QString User = QStringLiteral("motorista");
    static inline const QString Password = QStringLiteral("a&b=c+d %\u00E9");
    static inline const QString Token = QStringLiteral("tok-123");

    explicit SandboxService(const TestFolder& folder);
    // VIAGEM/URL, USUARIO, SENHA and APP for this service.
    void writeSettings() const;

    LocalHttp::Server server;
    TripSandbox sandbox;
};

// A database with clientRows, the program's modules on it, the sandbox, and the trip list of
// 15/03/2024 searched (its two trips registered) as the search window leaves it. The clock
// stands at 09:30 of that day, so documents built twice are the same bytes.
class ClientTest : public ::testing::Test {
protected:
    static inline const QDate Data{2024, 3, 15};
    static inline const QDate Chegada{2024, 3, 16};

    void SetUp() override;
    void TearDown() override;

    // Makes the trip of route and plate the current row of the trip list.
    void selectTrip(int rota, const QString& placa);
    // A send of route and plate from the current row, as the window runs it.
    SendOutcome send(int rota, const QString& placa);
    // The document that a send of route and plate would post now.
    QByteArray documentFor(int rota, const QString& placa);

    // What the database holds now.
    Database::Value tripOfOrder(const QString& order);
    Database::Value tripId(int rota);
    QString enviado(int rota);

    // Where the database is: set by a derived fixture's constructor.
    FirebirdEngine m_engine = FirebirdEngine::Embedded;
    TestFolder m_folder;
    RecordingMessageService m_messages;
    std::unique_ptr<SandboxService> m_service;
    std::unique_ptr<FirebirdDatabase> m_database;
    std::unique_ptr<ConnectedModule> m_module;
    std::unique_ptr<TdmViagem> m_dm;
    std::unique_ptr<TdmHTTP> m_http;
    std::unique_ptr<TViagemTituloDao> m_pesquisa;
};

} // namespace Testing
