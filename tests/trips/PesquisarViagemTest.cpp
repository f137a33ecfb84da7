// The trip search window on a real Firebird file and the sandbox trip service, driven through
// its widgets the way the user drives it.
#include "TripSandbox.h"
#include "database/ClientDataSet.h"
#include "httpserver/LocalServer.h"
#include "platform/Clock.h"
#include "platform/DateEdit.h"
#include "platform/Failure.h"
#include "support/FirebirdFixture.h"
#include "support/MapaPagina.h"
#include "support/RecordingMessageService.h"
#include "support/TestFolder.h"
#include "trips/Pesquisar.View.h"
#include "trips/SendFault.h"
#include "trips/Viagem.Model.Principal.h"
#include "trips/http.controller.Motorista.h"
#include "web/uDmHttp.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>

// Readable QStrings in failure messages.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Drives the trip search window with clicks and keys against a Firebird database and a local HTTP
// server, then checks the grid, the memo, the stored rows and the documents received. The fixture
// fixes the clock on this date, starts the service, fills the database and points the globals
// dmHTTP and dmViagem at objects it owns. A typical test opens the window with abrir, searches
// with SpeedButton1, selects a row and sends that trip with SpeedButton2 or picks a menu entry.
// Widgets are found by object name, so renaming one in the window breaks the tests.
const QDate Hoje(2024, 3, 15);

// Route 10 has a vehicle and two open orders of today, one of a customer without coordinates
// (the sandbox rejects that stop); route 20 has no vehicle and one open order.
const char* const Cadastros = R"(
INSERT INTO VEICULOS (ID, PLACA) VALUES (1, 'ABC1D23');
INSERT INTO CAD_ROTA (ID, DESCRICAO, ID_VEICULO) VALUES (10, 'ROTA CENTRO', 1);
INSERT INTO CAD_ROTA (ID, DESCRICAO, ID_VEICULO) VALUES (20, 'ROTA NORTE', NULL);
INSERT INTO CADASTRO (CODCAD, NOME, TP_JUR, CNPJ, ENDERECO, UF, CIDADE, BAIRRO, NUMERO,
  LATITUDE, LONGITUDE, ROTA, SEQU_ROTA) VALUES (100, 'Padaria Central', 'J', '12.345.678/0001-90',
  'Rua das Flores', 'SP', 'São Paulo', 'Centro', '10', -23.5505, -46.6333, 10, 1);
INSERT INTO CADASTRO (CODCAD, NOME, TP_JUR, ROTA, SEQU_ROTA)
  VALUES (101, 'Maria Silva', 'F', 10, 2);
INSERT INTO CADASTRO (CODCAD, NOME, TP_JUR, LATITUDE, LONGITUDE, ROTA)
  VALUES (200, 'Mercado Norte', 'J', -23.4, -46.5, 20);
INSERT INTO PEDIDO (NR_PEDIDO, COD_CLI, NOM_CLI, DATA_EMI, VLR_TOT_NF)
  VALUES ('P001', 100, 'Padaria Central', '2024-03-15', 150.00);
INSERT INTO PEDIDO (NR_PEDIDO, COD_CLI, NOM_CLI, DATA_EMI, VLR_TOT_NF)
  VALUES ('P002', 101, 'Maria Silva', '2024-03-15', 99.90);
INSERT INTO PEDIDO (NR_PEDIDO, COD_CLI, NOM_CLI, DATA_EMI, VLR_TOT_NF)
  VALUES ('P004', 200, 'Mercado Norte', '2024-03-15', 10.50);
)";

// Owns everything a test needs, built in SetUp from the service outwards to the trip module. The
// window itself is left to the test, since some tests need it unshown or opened several times.
class PesquisarViagemTest : public ::testing::Test {
protected:
    // The order matters: the sandbox is served first because the configuration needs the server's
    // base URL, and the connected module is built on the database made just before it.
    void SetUp() override {
        // Besides giving 10:30 on the fixed day, each clock reading notes the override cursor of
        // that moment. A test can thus learn, after a click has returned, which cursor was up
        // while the click was being handled.
        Platform::Clock::install([this] {
            m_cursorNoRelogio = QApplication::overrideCursor()
                                    ? QApplication::overrideCursor()->shape()
                                    : std::optional<Qt::CursorShape>();
            return QDateTime(Hoje, QTime(10, 30));
        });
        // The user and password given here have to match USUARIO and SENHA in the configuration
        // written below.
        m_sandbox = std::make_unique<TripSandbox>(TripSandbox::Options{QStringLiteral("despacho"),
                                                                       QStringLiteral("s&nha=1"),
                                                                       m_folder.file("recebidas"),
                                                                       {},
                                                                       {}});
        m_sandbox->serve(m_server);
        // The map's tiles from a port where nothing listens: tests reach no other host.
        m_folder.writeConfig("[VIAGEM]\r\nURL=" + QByteArray::fromStdString(m_server.baseUrl()) +
                             "\r\nUSUARIO=despacho\r\nSENHA=s&nha=1\r\nAPP=APP-1\r\n"
                             "[MAPA]\r\nURL_BLOCOS=http://127.0.0.1:1/{z}/{x}/{y}.png\r\n");
        m_database = std::make_unique<Testing::FirebirdDatabase>(QString::fromUtf8(Cadastros));
        m_module = std::make_unique<Testing::ConnectedModule>(*m_database);
        m_http = std::make_unique<TdmHTTP>();
        // The global only borrows the object; m_http stays the owner, which is why TearDown clears
        // the global before freeing it.
        dmHTTP = m_http.get();
        novoModulo();
    }

    // Takes things down from the user's side inwards: the window before its module, each global
    // before the object it points to, and the server after its clients. The empty clock comes last
    // and drops the lambda, which holds a pointer to this fixture.
    void TearDown() override {
        m_janela.reset();
        dmViagem = nullptr;
        m_dm.reset();
        dmHTTP = nullptr;
        m_http.reset();
        m_module.reset();
        m_server.stop();
        Platform::Clock::install({});
    }

    // A trip module as the program starts with it: nothing listed yet.
    void novoModulo() {
        // The window goes first because assigning m_dm destroys the module whose rows its grid
        // shows.
        m_janela.reset();
        m_dm = std::make_unique<TdmViagem>();
        dmViagem = m_dm.get();
    }

    // The window is really shown, at a fixed size, because the helpers click at positions taken
    // from the laid-out grid. A second call replaces the earlier window but keeps the module and
    // whatever it has listed.
    TfrPesquisarViagem& abrir() {
        m_janela = std::make_unique<TfrPesquisarViagem>();
        m_janela->resize(1000, 500);
        m_janela->show();
        return *m_janela;
    }

    // A wrong name or type records a failure and returns null, without ending the test. The short
    // helpers below use the result at once, so they rely on the name being present.
    template <typename T> T* filho(const char* nome) {
        T* widget = m_janela->findChild<T*>(QString::fromLatin1(nome));
        EXPECT_NE(widget, nullptr) << nome;
        return widget;
    }
    QTableView* grade() { return filho<QTableView>("gridPesquisar"); }
    QAbstractItemModel* modelo() { return grade()->model(); }
    QString memo() { return filho<QPlainTextEdit>("mmObs")->toPlainText(); }
    void clicar(const char* botao) { QTest::mouseClick(filho<QToolButton>(botao), Qt::LeftButton); }

    QString celula(int linha, int coluna) {
        return modelo()->index(linha, coluna).data().toString();
    }
    // Finds the row by the text of column 1, the route code, so the tests do not depend on the
    // order of the list. Without a match it records a failure and returns -1, which is no valid
    // row.
    int linhaDaRota(int rota) {
        for (int linha = 0; linha < modelo()->rowCount(); ++linha)
            if (celula(linha, 1) == QString::number(rota))
                return linha;
        ADD_FAILURE() << "rota " << rota << " fora da grade";
        return -1;
    }
    // The click goes to the viewport, not to the table view, because visualRect answers in
    // viewport coordinates and item views take their mouse input there.
    void clicarLinha(int linha, int coluna = 0) {
        const QRect celula = grade()->visualRect(modelo()->index(linha, coluna));
        QTest::mouseClick(grade()->viewport(), Qt::LeftButton, {}, celula.center());
    }
    // Right-clicks a row and picks an entry of the grid's context menu.
    void menu(int linha, const QString& entrada) {
        // The left click makes the row current first, so the menu entry acts on this trip and not
        // on the one selected before.
        clicarLinha(linha);
        const QPoint ponto = grade()->visualRect(modelo()->index(linha, 0)).center();
        // QTest's mouse clicks do not produce a context menu event, so one is built and sent by
        // hand. The menu has to open without blocking, or sendEvent would not return to the lines
        // that pick the entry.
        QContextMenuEvent evento(QContextMenuEvent::Mouse, ponto,
                                 grade()->viewport()->mapToGlobal(ponto));
        QApplication::sendEvent(grade()->viewport(), &evento);
        QMenu* pop = filho<QMenu>("popPedidos");
        ASSERT_TRUE(pop->isVisible());
        // Entries are matched by their full text, and the return ends the helper after the first
        // match, so FAIL is reached only when none fits. For an entry that opens a modal window
        // the click returns only once that window is closed.
        for (QAction* acao : pop->actions())
            if (acao->text() == entrada)
                return QTest::mouseClick(pop, Qt::LeftButton, {},
                                         pop->actionGeometry(acao).center());
        FAIL() << "sem a entrada " << entrada.toStdString();
    }

    // Reads the query to its end and keeps the fields in the order of the SELECT, so [0][1] is the
    // second column of the first row. No rows give an empty list.
    QList<Database::Row> linhas(const QString& sql) {
        QList<Database::Row> resultado;
        Database::Query query(m_module->connection(), sql);
        query.open();
        for (; !query.eof(); query.next()) {
            Database::Row linha;
            for (int c = 0; c < query.columns().size(); ++c)
                linha << query.field(c);
            resultado << linha;
        }
        return resultado;
    }

    // Members are destroyed in reverse order, so the folder, declared first, outlives the server,
    // the sandbox that stores its documents there and the database.
    Testing::TestFolder m_folder;
    Testing::RecordingMessageService m_mensagens;
    LocalHttp::Server m_server;
    std::unique_ptr<TripSandbox> m_sandbox;
    std::unique_ptr<Testing::FirebirdDatabase> m_database;
    std::unique_ptr<Testing::ConnectedModule> m_module;
    std::unique_ptr<TdmHTTP> m_http;
    std::unique_ptr<TdmViagem> m_dm;
    std::unique_ptr<TfrPesquisarViagem> m_janela;
    // Holds the cursor of the latest clock reading; empty if the clock was not read yet or no
    // override cursor was set then.
    std::optional<Qt::CursorShape> m_cursorNoRelogio;
};

TEST_F(PesquisarViagemTest, DateFieldsReadZeroUntilTheWindowIsShownThenToday) {
    // Built here and not through abrir, which would show the window at once and so hide the unset
    // state.
    m_janela = std::make_unique<TfrPesquisarViagem>();
    auto* data = filho<Platform::DateEdit>("edtData");
    auto* chegada = filho<Platform::DateEdit>("edtDataChegada");
    EXPECT_EQ(data->text(), "00/00/0000");
    EXPECT_EQ(chegada->text(), "00/00/0000");

    m_janela->show();
    EXPECT_EQ(data->text(), "15/03/2024");
    EXPECT_EQ(chegada->date(), Hoje);

    data->clear();
    EXPECT_EQ(data->text(), "00/00/0000");
    EXPECT_TRUE(data->isEmpty());
    // Typed into the unset field, the digits fill day, month and year.
    QTest::keyClicks(data, "01022024");
    // Day comes first: 01, 02, 2024 is 1 February, not 2 January.
    EXPECT_EQ(data->date(), QDate(2024, 2, 1));
}

// VIAGENS starts empty. The three open orders belong to two routes, so P001 and P002 share one
// trip for route 10 and P004 gets one for route 20: two rows, both stored as not sent.
TEST_F(PesquisarViagemTest, SearchRegistersOneTripPerRouteAndListsThem) {
    abrir();
    EXPECT_EQ(modelo()->rowCount(), 0);

    clicar("SpeedButton1");

    const QStringList titulos{"Placa", "Código Rota", "Descrição", "E"};
    const QList<int> larguras{92, 77, 262, 27};
    ASSERT_EQ(modelo()->columnCount(), titulos.size());
    for (int c = 0; c < titulos.size(); ++c) {
        EXPECT_EQ(modelo()->headerData(c, Qt::Horizontal).toString(), titulos[c]);
        EXPECT_EQ(grade()->columnWidth(c), larguras[c]);
    }
    ASSERT_EQ(modelo()->rowCount(), 2);
    const int centro = linhaDaRota(10);
    const int norte = linhaDaRota(20);
    EXPECT_EQ(celula(centro, 0), "ABC1D23");
    EXPECT_EQ(celula(centro, 2), "ROTA CENTRO");
    EXPECT_EQ(celula(centro, 3), "N");
    // Route 20 has no vehicle; its trip is registered all the same, with an empty plate for the
    // user to fill in.
    EXPECT_EQ(celula(norte, 0), "");
    EXPECT_EQ(celula(norte, 3), "N");
    EXPECT_EQ(linhas("SELECT COUNT(*) FROM VIAGENS WHERE DATA = '2024-03-15' AND ENVIADO = 'N'")
                  .value(0)
                  .value(0)
                  .asInt(),
              2);
    // The grid and the dataset must stand on the same row, since the window's actions work on the
    // selected trip. recNo counts from zero, as the view's rows do.
    EXPECT_EQ(grade()->currentIndex().row(), dmViagem->cdsPesqViagem->recNo());
}

TEST_F(PesquisarViagemTest, PlateCorrectedInTheGridIsStoredAndSentByTheSameClick) {
    abrir();
    clicar("SpeedButton1");
    const int norte = linhaDaRota(20);
    clicarLinha(norte, 0);
    // F2 opens the cell's editor, which the view creates as a child of its viewport; that is where
    // the next line looks for it.
    QTest::keyClick(grade(), Qt::Key_F2);
    auto* editor = grade()->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // Typed into the cell and left open there: the click on the button finishes the edit.
    QTest::keyClicks(editor, "QWE1234");
    // Nothing is stored while the editor is open, so the plate found after the click can only have
    // been saved by that click.
    EXPECT_EQ(
        linhas("SELECT COUNT(*) FROM VIAGENS WHERE PLACA = 'QWE1234'").value(0).value(0).asInt(),
        0);

    clicar("SpeedButton2");

    const QList<Database::Row> viagem =
        linhas("SELECT ID, PLACA, ENVIADO FROM VIAGENS WHERE COD_ROTA = 20");
    ASSERT_EQ(viagem.size(), 1);
    EXPECT_EQ(viagem[0][1].asString(), "QWE1234");
    EXPECT_EQ(viagem[0][2].asString(), "S");
    // The order's COD_VIAGEM receives the trip's ID, not the trip's own COD_VIAGEM column.
    EXPECT_EQ(linhas("SELECT COD_VIAGEM FROM PEDIDO WHERE NR_PEDIDO = 'P004'").value(0).value(0),
              viagem[0][0]);
    EXPECT_EQ(memo(), QStringLiteral("NrºPedido P004 Processado"));
    EXPECT_EQ(celula(norte, 3), "S");
    // Exactly one document arrived, and it holds the new plate, so the edit was saved before the
    // trip was built for sending.
    ASSERT_EQ(m_sandbox->documents().size(), 1);
    QFile documento(m_sandbox->documents().first());
    ASSERT_TRUE(documento.open(QIODevice::ReadOnly));
    EXPECT_TRUE(documento.readAll().contains("\"QWE1234\""));
    // The busy cursor was up while the trip was being built and is gone afterwards.
    EXPECT_EQ(m_cursorNoRelogio, Qt::WaitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(PesquisarViagemTest, SendListsOneLinePerOrderAndLeavesOtherTripsPending) {
    abrir();
    clicar("SpeedButton1");
    const int centro = linhaDaRota(10);
    clicarLinha(centro, 2);
    clicar("SpeedButton2");

    // The service turns down P002 for want of coordinates, yet the trip as a whole counts as sent.
    // A rejected stop gets its own line in the memo and does not hold back the others.
    EXPECT_EQ(memo().split('\n'),
              QStringList({"NrºPedido P001 Processado", "NrºPedido P002 Sem coordenadas"}));
    EXPECT_EQ(celula(centro, 3), "S");
    EXPECT_EQ(celula(linhaDaRota(20), 3), "N");
    // Only P001 was accepted, so only it is tied to the trip. P002 stays free, as does P004, whose
    // trip was not sent.
    EXPECT_EQ(linhas("SELECT NR_PEDIDO FROM PEDIDO WHERE COD_VIAGEM IS NOT NULL").size(), 1);
}

TEST_F(PesquisarViagemTest, ASendThatHadNoAnswerAsksBeforePostingAgain) {
    abrir();
    clicar("SpeedButton1");
    const int centro = linhaDaRota(10);
    clicarLinha(centro, 2);
    // The answer never reaches the program (it died, or the connection dropped).
    SendFault::install([](SendFault::Point ponto) {
        if (ponto == SendFault::Point::AfterPost)
            throw std::runtime_error("sem resposta");
    });
    clicar("SpeedButton2");
    // Removed at once, because the hook would otherwise break the later sends of this test too.
    SendFault::install({});
    ASSERT_EQ(m_sandbox->documents().size(), 1);

    clicarLinha(centro, 2);
    clicar("SpeedButton2"); // the recorder answers No
    // One message after two clicks: the send that lost its answer showed none, and the second
    // click brought only the question.
    ASSERT_EQ(m_mensagens.messages().size(), 1);
    EXPECT_EQ(m_mensagens.messages()[0].kind, Platform::MessageKind::Confirmation);
    // The time in the question is that of the lost send, here the fixed clock's 15/03/2024 10:30,
    // so the attempt must have been recorded before its answer was due.
    EXPECT_EQ(m_mensagens.messages()[0].text,
              QStringLiteral("O envio desta viagem em 15/03/2024 10:30 não teve resposta; o "
                             "serviço pode tê-la recebido. Enviar novamente?"));
    EXPECT_EQ(memo(), THttpMotorista::ReenvioCancelado);
    // Still the one document of the first attempt: after a No nothing is posted and the trip stays
    // unsent.
    EXPECT_EQ(m_sandbox->documents().size(), 1);
    EXPECT_EQ(celula(centro, 3), "N");

    // With a Yes the same trip is posted again, so the service holds two documents, and this time
    // the row turns to "S".
    m_mensagens.setNextAnswer(true);
    clicar("SpeedButton2");
    EXPECT_EQ(m_sandbox->documents().size(), 2);
    EXPECT_EQ(celula(centro, 3), "S");
}

TEST_F(PesquisarViagemTest, FailedSendKeepsTheTripUnsentAndDropsTheBusyCursor) {
    abrir();
    clicar("SpeedButton1");
    clicarLinha(linhaDaRota(20), 2); // no plate: the send ends before any request
    clicar("SpeedButton2");

    // The missing plate is found before the server is contacted, so not a single request may be on
    // record and the memo has no order lines.
    EXPECT_TRUE(m_server.requests().empty());
    EXPECT_FALSE(memo().contains("NrºPedido"));
    EXPECT_EQ(celula(linhaDaRota(20), 3), "N");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(PesquisarViagemTest, SendWithoutASelectableTripAsksForOne) {
    struct Caso {
        const char* nome;
        std::optional<QDate> pesquisa; // none: the list was never opened
    };
    // Both cases leave no current trip, one because no search ran and one because 20 March has no
    // orders. A fresh module for each keeps the first from seeing an opened list.
    for (const Caso& caso :
         {Caso{"lista fechada", std::nullopt}, Caso{"lista vazia", QDate(2024, 3, 20)}}) {
        SCOPED_TRACE(caso.nome);
        novoModulo();
        abrir();
        if (caso.pesquisa) {
            filho<Platform::DateEdit>("edtData")->setDate(*caso.pesquisa);
            clicar("SpeedButton1");
        }
        // Marker text: if it is still there afterwards, the selection was checked before the memo
        // was touched.
        filho<QPlainTextEdit>("mmObs")->setPlainText("linha anterior");
        try {
            // Called directly and not by a click, because an exception must not travel through
            // Qt's event handling. This way the Failure reaches the catch below.
            m_janela->SpeedButton2Click();
            ADD_FAILURE() << "o envio seguiu";
        } catch (const Platform::Failure& falha) {
            EXPECT_EQ(falha.text(), "Selecione uma viagem!");
        }
        EXPECT_EQ(memo(), "linha anterior");
        EXPECT_TRUE(m_server.requests().empty());
    }
}

TEST_F(PesquisarViagemTest, DeleteOnlyAnUnsentTripAndOnlyWhenConfirmed) {
    struct Caso {
        // Goes into the INSERT as it stands, quotes included, so that NULL can be tried as well as
        // text. Only 'N' counts as unsent; NULL and the empty string are refused just like 'S'.
        const char* enviado;          // SQL literal
        std::optional<bool> resposta; // none: no confirmation may be asked
        bool excluida;
    };
    const Caso casos[] = {
        {"'S'", std::nullopt, false}, {"NULL", std::nullopt, false}, {"''", std::nullopt, false},
        {"'N'", false, false},        {"'N'", true, true},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(std::string(caso.enviado) + (caso.resposta && *caso.resposta ? " sim" : ""));
        // Trip 7 takes the state under test and trip 8 is the bystander that must survive. Both
        // routes already have a trip on this date, so the search adds none and the row counts
        // below hold.
        m_database->run(QStringLiteral("DELETE FROM VIAGENS; INSERT INTO VIAGENS (ID, COD_ROTA, "
                                       "PLACA, DATA, ENVIADO, COD_VIAGEM) VALUES (7, 10, "
                                       "'ABC1D23', '2024-03-15', %1, 3); INSERT INTO VIAGENS (ID, "
                                       "COD_ROTA, PLACA, DATA, ENVIADO, COD_VIAGEM) VALUES (8, 20, "
                                       "'', '2024-03-15', 'N', 3)")
                            .arg(QLatin1String(caso.enviado)));
        m_mensagens.clear();
        abrir();
        clicar("SpeedButton1");
        // An answer is prepared only where a question is due; the refused cases must end in an
        // error without asking.
        if (caso.resposta)
            m_mensagens.setNextAnswer(*caso.resposta);

        menu(linhaDaRota(10), "Excluir Viagem");

        ASSERT_EQ(m_mensagens.messages().size(), 1);
        const Testing::RecordedMessage& mensagem = m_mensagens.messages().first();
        if (caso.resposta) {
            EXPECT_EQ(mensagem.kind, Platform::MessageKind::Confirmation);
            EXPECT_EQ(mensagem.text, "Confirma excluir esta viagem cadastrada e não enviada ?");
        } else {
            EXPECT_EQ(mensagem.kind, Platform::MessageKind::Error);
            EXPECT_EQ(mensagem.text, "Impossível excluir viagem já enviada!");
        }
        // With 'N' and Yes, trip 7 is gone and trip 8 remains: 0, 1 and 1. In the other cases it
        // is 1, 2 and 2. Grid and table are both checked, so a row cannot vanish from just one of
        // them.
        EXPECT_EQ(linhas("SELECT ID FROM VIAGENS WHERE ID = 7").size(), caso.excluida ? 0 : 1);
        EXPECT_EQ(modelo()->rowCount(), caso.excluida ? 1 : 2);
        EXPECT_EQ(linhas("SELECT ID FROM VIAGENS").size(), caso.excluida ? 1 : 2);
    }
}

TEST_F(PesquisarViagemTest, DeleteStoresThePendingEditsOfOtherRowsWithIt) {
    m_database->run(QStringLiteral(
        "INSERT INTO VIAGENS (ID, COD_ROTA, PLACA, DATA, ENVIADO, COD_VIAGEM) VALUES (7, 10, "
        "'ABC1D23', '2024-03-15', 'N', 3); INSERT INTO VIAGENS (ID, COD_ROTA, PLACA, DATA, "
        "ENVIADO, COD_VIAGEM) VALUES (8, 20, '', '2024-03-15', 'N', 3)"));
    abrir();
    clicar("SpeedButton1");
    // Written to the model only, so this plate is still pending when the other row is deleted.
    modelo()->setData(modelo()->index(linhaDaRota(20), 0), "QWE1234");
    m_mensagens.setNextAnswer(true);

    menu(linhaDaRota(10), "Excluir Viagem");

    // The deletion stores all pending changes together: trip 7 is gone and trip 8 has its new
    // plate in the database, although it was never sent.
    EXPECT_EQ(linhas("SELECT ID, PLACA FROM VIAGENS"),
              QList<Database::Row>({{8, QStringLiteral("QWE1234")}}));
    ASSERT_EQ(modelo()->rowCount(), 1);
    EXPECT_EQ(celula(0, 0), "QWE1234");
}

TEST_F(PesquisarViagemTest, OrdersWindowListsTheTripsOrdersByNumber) {
    // Both trips carry COD_VIAGEM 3, so the orders can only be told apart by the trip's ID. P000
    // is added last and dated a day earlier, yet must come first: the list goes by trip and is
    // sorted by number, not by date.
    m_database->run(QStringLiteral(
        "INSERT INTO VIAGENS (ID, COD_ROTA, PLACA, DATA, ENVIADO, COD_VIAGEM) VALUES (7, 10, "
        "'ABC1D23', '2024-03-15', 'S', 3); INSERT INTO VIAGENS (ID, COD_ROTA, PLACA, DATA, "
        "ENVIADO, COD_VIAGEM) VALUES (8, 20, '', '2024-03-15', 'N', 3); "
        "UPDATE PEDIDO SET COD_VIAGEM = 7 WHERE NR_PEDIDO IN ('P002', 'P001'); "
        "UPDATE PEDIDO SET COD_VIAGEM = 8 WHERE NR_PEDIDO = 'P004'; "
        "INSERT INTO PEDIDO (NR_PEDIDO, COD_CLI, NOM_CLI, DATA_EMI, COD_VIAGEM) VALUES ('P000', "
        "101, 'Maria Silva', '2024-03-14', 7)"));
    struct Caso {
        bool pesquisar;
        QList<QStringList> pedidos;
    };
    const Caso casos[] = {
        {true,
         {{"P000", "101", "Maria Silva"},
          {"P001", "100", "Padaria Central"},
          {"P002", "101", "Maria Silva"}}},
        {false, {}}, // never searched: the orders of trip 0, none
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.pesquisar);
        novoModulo();
        abrir();
        if (caso.pesquisar)
            clicar("SpeedButton1");

        QString titulo;
        QStringList cabecalho;
        QList<QStringList> pedidos;
        bool semMoldura = false;
        // The orders window runs its own loop: read it from there, then close it with "Sair".
        QTimer leitor;
        // Fires inside the modal window's own loop. Until that window is active it returns and
        // tries again at the next tick; then it stops itself first, so the lists are filled only
        // once.
        QObject::connect(&leitor, &QTimer::timeout, [&] {
            auto* janela = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!janela)
                return;
            leitor.stop();
            titulo = janela->windowTitle();
            semMoldura = janela->windowFlags().testFlag(Qt::FramelessWindowHint);
            auto* lista = janela->findChild<QTableView*>("gridPedidos");
            for (int c = 0; c < lista->model()->columnCount(); ++c)
                cabecalho << lista->model()->headerData(c, Qt::Horizontal).toString();
            for (int r = 0; r < lista->model()->rowCount(); ++r) {
                QStringList linha;
                for (int c = 0; c < lista->model()->columnCount(); ++c)
                    linha << lista->model()->index(r, c).data().toString();
                pedidos << linha;
            }
            QTest::mouseClick(janela->findChild<QToolButton*>("btnImprimir"), Qt::LeftButton);
        });
        // Started before the window is opened, because the call that opens it does not return
        // until the reader has closed it.
        leitor.start(0);
        if (caso.pesquisar) {
            menu(linhaDaRota(10), "Pedidos");
        } else {
            // With nothing listed there is no row to right-click; the entry still works.
            m_janela->Pedidos1Click();
        }

        EXPECT_EQ(titulo, "Pesquisar Pedidos");
        EXPECT_TRUE(semMoldura);
        EXPECT_EQ(cabecalho, QStringList({"Nrº Pedido", "Código", "Nome"}));
        EXPECT_EQ(pedidos, caso.pedidos);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST_F(PesquisarViagemTest, EnterMovesTheListToTheNextRowAndStopsAtTheLast) {
    abrir();
    clicar("SpeedButton1");
    ASSERT_EQ(modelo()->rowCount(), 2);
    struct Caso {
        int inicio;
        const char* placa; // typed into the row's plate cell before Enter; nullptr: none
        int fim;
    };
    // Row 0 moves to 1, row 1 is the last and stays, and the third case moves on from an open
    // editor.
    for (const Caso& caso : {Caso{0, nullptr, 1}, Caso{1, nullptr, 1}, Caso{0, "ZZZ9999", 1}}) {
        SCOPED_TRACE(caso.inicio);
        clicarLinha(caso.inicio, caso.placa ? 0 : 2);
        QWidget* alvo = grade();
        if (caso.placa) {
            QTest::keyClick(grade(), Qt::Key_F2);
            // While a cell is being edited the editor takes the keys, so Enter is sent to it and
            // not to the grid.
            alvo = grade()->viewport()->findChild<QLineEdit*>();
            ASSERT_NE(alvo, nullptr);
            QTest::keyClicks(alvo, caso.placa);
        }
        QTest::keyClick(alvo, Qt::Key_Return);
        // Lets work queued by the key press finish before the position is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(dmViagem->cdsPesqViagem->recNo(), caso.fim);
        EXPECT_EQ(grade()->currentIndex().row(), caso.fim);
        if (caso.placa) {
            // The plate must land in the row where it was typed, not in the one Enter moved to.
            EXPECT_EQ(celula(caso.inicio, 0), caso.placa);
        }
    }
}

TEST_F(PesquisarViagemTest, MapaShowsTheStopsOfTheSelectedTripAsASendWouldPostThem) {
    abrir();
    clicar("SpeedButton1");
    const int centro = linhaDaRota(10);
    menu(centro, "Mapa");

    // Each map is a child of the search window and yet a window of its own, so it can be found
    // here and is freed with its parent.
    QList<TfrMapa*> mapas = m_janela->findChildren<TfrMapa*>();
    ASSERT_EQ(mapas.size(), 1);
    EXPECT_TRUE(mapas[0]->isVisible());
    EXPECT_TRUE(mapas[0]->isWindow());
    EXPECT_TRUE(mapas[0]->findChild<QLabel*>("lblTitulo")->text().contains("placa ABC1D23"));
    const QJsonObject estado = Testing::estadoDoMapa(*mapas[0]);
    // Route 10's two orders in the document's order: the customer with coordinates on the map,
    // the one without in the list. Route 20's order is not in this trip.
    EXPECT_EQ(Testing::textos(estado, "marcadores", "popup"),
              QStringList{"1. Padaria CentralRua das Flores, 10 - Centro, São Paulo/SPPedido P001"});
    // The numbers run through both lists: Maria Silva is stop 2 of the trip, though she is the
    // first without coordinates.
    EXPECT_EQ(Testing::textos(estado, "semCoordenadas", "texto"),
              QStringList{"2. Maria SilvaPedido P002"});
    // Looking changes nothing: the trip is still unsent and its orders free.
    EXPECT_EQ(
        linhas("SELECT COUNT(*) FROM PEDIDO WHERE COD_VIAGEM IS NOT NULL").value(0).value(0).asInt(),
        0);
    EXPECT_EQ(celula(centro, 3), "N");

    // The top strip's button opens the same for the selected row.
    clicarLinha(linhaDaRota(20));
    clicar("btnMapa");
    mapas = m_janela->findChildren<TfrMapa*>();
    // The first map stays open and a new one is added, so the map of route 20 is the second child.
    ASSERT_EQ(mapas.size(), 2);
    const QJsonObject norte = Testing::estadoDoMapa(*mapas[1]);
    EXPECT_EQ(Testing::textos(norte, "marcadores", "popup"),
              QStringList{"1. Mercado NortePedido P004"});
    EXPECT_TRUE(Testing::textos(norte, "semCoordenadas", "texto").isEmpty());
}

TEST_F(PesquisarViagemTest, ContextMenuHoldsOrdersSeparatorAndDelete) {
    abrir();
    QStringList entradas;
    // Separators become "-", so their place is checked along with the texts, which the menu helper
    // needs word for word.
    for (QAction* acao : filho<QMenu>("popPedidos")->actions())
        entradas << (acao->isSeparator() ? QStringLiteral("-") : acao->text());
    EXPECT_EQ(entradas, QStringList({"Pedidos", "Mapa", "-", "Excluir Viagem"}));
    EXPECT_EQ(filho<QPlainTextEdit>("mmObs")->width(), 283);
    EXPECT_EQ(m_janela->windowTitle(), "Pesquisar Viagens");
    EXPECT_EQ(filho<QLabel>("lblTitulo")->text(), "Pesquisar Viagens");
}

} // namespace
