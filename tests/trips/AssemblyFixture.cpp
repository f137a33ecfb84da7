/*
 * Sets up and clears the state the trip tests share, and reads tables back for their checks. SetUp
 * goes from the outside in: settings, a database filled with the rows, the module connected to it,
 * then the data module that program code reaches through the global dmViagem. The query helpers
 * use the module's connection, so they work only between SetUp and TearDown.
 */
#include "AssemblyFixture.h"

#include "platform/Clock.h"

namespace Testing {

// Trip 77 of P006 and P008 has no VIAGENS row here; the number alone marks those orders as taken.
// The punctuation in the tax numbers and the quotes in the name are there to test how stops
// convert them.
const char* const assemblyRows = R"(
INSERT INTO VEICULOS (ID, PLACA) VALUES (1, 'ABC1D23');
INSERT INTO VEICULOS (ID, PLACA) VALUES (2, 'XYZ-9876');
INSERT INTO CAD_ROTA (ID, DESCRICAO, ID_VEICULO) VALUES (10, 'ROTA CENTRO', 1);
INSERT INTO CAD_ROTA (ID, DESCRICAO, ID_VEICULO) VALUES (20, 'ROTA NORTE', 2);
INSERT INTO CAD_ROTA (ID, DESCRICAO, ID_VEICULO) VALUES (30, 'ROTA SUL', NULL);
INSERT INTO CADASTRO (CODCAD, NOME, IE, FANTASIA, TP_JUR, CNPJ, SEQU_ROTA, ENDERECO, UF, CIDADE,
  BAIRRO, ENDCOMPL, NUMERO, CEP, LATITUDE, LONGITUDE, ROTA) VALUES (100,
  'Padaria São João "Filial"', '110.042.490/114', 'Padaria', 'J', '12.345.678/0001-90', 3,
  'Rua das Flores, 10', 'SP', 'São Paulo', 'Centro', 'Loja 2', '12', '01310-100',
  -23.550520000000, -46.633309000000, 10);
INSERT INTO CADASTRO (CODCAD, NOME, TP_JUR, CNPJ, ROTA)
  VALUES (101, 'Maria Silva', 'F', '123.456.789-09', 10);
INSERT INTO CADASTRO (CODCAD, NOME, TP_JUR, ROTA) VALUES (200, 'Mercado Norte', 'f', 20);
INSERT INTO CADASTRO (CODCAD, NOME, ROTA) VALUES (300, 'Bar Sul', 30);
INSERT INTO PEDIDO (NR_PEDIDO, COD_CLI, NOM_CLI, DATA_EMI, DOC, NR_INTEG, VLR_TOT_NF, COD_VIAGEM)
  VALUES ('P001', 100, 'Padaria São João', '2024-03-15', 'D1', 'I1', 150.00, NULL);
INSERT INTO PEDIDO (NR_PEDIDO, COD_CLI, NOM_CLI, DATA_EMI, VLR_TOT_NF)
  VALUES ('P002', 101, 'Maria Silva', '2024-03-15', 99.90);
INSERT INTO PEDIDO (NR_PEDIDO, COD_CLI, NOM_CLI, DATA_EMI, VLR_TOT_NF)
  VALUES ('P003', 100, 'Padaria São João', '2024-03-15', NULL);
INSERT INTO PEDIDO (NR_PEDIDO, COD_CLI, NOM_CLI, DATA_EMI, VLR_TOT_NF)
  VALUES ('P004', 200, 'Mercado Norte', '2024-03-15', 10.50);
INSERT INTO PEDIDO (NR_PEDIDO, COD_CLI, NOM_CLI, DATA_EMI, VLR_TOT_NF)
  VALUES ('P005', 300, 'Bar Sul', '2024-03-15', 20.00);
INSERT INTO PEDIDO (NR_PEDIDO, COD_CLI, NOM_CLI, DATA_EMI, VLR_TOT_NF, COD_VIAGEM)
  VALUES ('P006', 100, 'Padaria São João', '2024-03-15', 5.00, 77);
INSERT INTO PEDIDO (NR_PEDIDO, COD_CLI, NOM_CLI, DATA_EMI, VLR_TOT_NF, COD_VIAGEM)
  VALUES ('P008', 100, 'Padaria São João', '2024-03-16', 8.00, 77);
)";

void AssemblyTest::SetUp() {
    m_folder.writeConfig("[VIAGEM]\r\nAPP=APP-77\r\n");
    m_database = std::make_unique<FirebirdDatabase>(QString::fromUtf8(assemblyRows));
    m_module = std::make_unique<ConnectedModule>(*m_database);
    m_dm = std::make_unique<TdmViagem>();
    // m_dm keeps ownership; the global is a plain pointer to the same object.
    dmViagem = m_dm.get();
}

// Reverse order of SetUp, since the module was built on the database and must go before it. The
// clock is reset too, so a time fixed by one test does not reach the next.
void AssemblyTest::TearDown() {
    m_dm.reset();
    m_module.reset();
    m_database.reset();
    Platform::Clock::install({});
}

QList<Database::Row> AssemblyTest::rows(const QString& sql, const Database::Params& params) {
    QList<Database::Row> result;
    Database::Query query(connection(), sql);
    query.open(params);
    // Read after open and used for each row; a query without rows gives an empty list.
    const int count = int(query.columns().size());
    for (; !query.eof(); query.next()) {
        Database::Row row;
        for (int c = 0; c < count; ++c)
            row << query.field(c);
        result << row;
    }
    query.close();
    return result;
}

// First column of the first row, or a default Value when the query finds no row.
Database::Value AssemblyTest::scalar(const QString& sql, const Database::Params& params) {
    const QList<Database::Row> result = rows(sql, params);
    return result.isEmpty() ? Database::Value() : result.first().value(0);
}

} // namespace Testing
