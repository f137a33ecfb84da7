/*
 * Checks the table model over a real client dataset on a Firebird file: the rows a view sees are
 * those of the dataset's cache, and edits go into that cache first. The fixture joins trips with
 * their route, so one column comes from a table that is not updated. Each test opens the dataset
 * itself, with the model already attached, and then changes it from either side. Edits reach the
 * database only through applyUpdates.
 */
#include "database/DataSetModel.h"
#include "support/FirebirdFixture.h"
#include "support/RecordingMessageService.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Database;

namespace {

class DataSetModelTest : public ::testing::Test {
protected:
    DataSetModelTest()
        : database(QStringLiteral(
              "INSERT INTO CAD_ROTA (ID, DESCRICAO, ID_VEICULO) VALUES (1, 'Rota Centro', 1);"
              "INSERT INTO VIAGENS VALUES (1, 1, 'ABC1D23', '2024-05-10', 'N', 7);"
              "INSERT INTO VIAGENS VALUES (2, 1, NULL, '2024-05-10', 'N', 7);")) {
        database.configure(connection);
        dataSet.setCommandText(
            QStringLiteral("SELECT V.ID, V.PLACA, R.DESCRICAO, V.DATA FROM VIAGENS V "
                           "INNER JOIN CAD_ROTA R ON R.ID = V.COD_ROTA ORDER BY V.ID"));
        // Names the table that receives the edits; DESCRICAO comes from the joined CAD_ROTA and is
        // therefore read-only in the model.
        dataSet.setUpdateTable(QStringLiteral("VIAGENS"));
    }

    // The order matters: each member uses ones declared above it, and destruction runs in reverse,
    // so the model goes before its dataset and the dataset before its connection.
    Testing::FirebirdDatabase database;
    Testing::RecordingMessageService messages;
    Connection connection;
    ClientDataSet dataSet{&connection};
    DataSetModel model{&dataSet};
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(DataSetModelTest, ShowsTheCachedRowsThroughEveryChange) {
    EXPECT_EQ(model.rowCount(), 0);
    dataSet.open();
    ASSERT_EQ(model.rowCount(), 2);
    ASSERT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "PLACA");
    // The field is found whatever its case, and only the label shown changes.
    model.setHeader(QStringLiteral("placa"), QStringLiteral("Placa"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Placa");
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), "ABC1D23");
    EXPECT_EQ(model.data(model.index(0, 3)).toDate(), QDate(2024, 5, 10));
    // The second trip has a NULL plate, which the model gives as an invalid variant, not as an
    // empty text.
    EXPECT_FALSE(model.data(model.index(1, 1)).isValid());

    dataSet.append();
    dataSet.setField(QStringLiteral("ID"), 3);
    dataSet.post();
    EXPECT_EQ(model.rowCount(), 3);
    // Record numbers start at zero, so this deletes ID 1 and leaves IDs 2 and 3.
    dataSet.setRecNo(0);
    dataSet.deleteRecord();
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(0, 0)).toInt(), 2);
    dataSet.cancelUpdates();
    EXPECT_EQ(model.rowCount(), 2);
    // Undoing the append and the deletion also gives two rows, so the count alone proves nothing;
    // ID 1 back in the first row does.
    EXPECT_EQ(model.data(model.index(0, 0)).toInt(), 1);
    dataSet.close();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(DataSetModelTest, EditingACellWritesIntoTheCachedRow) {
    dataSet.open();
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    EXPECT_TRUE(model.flags(model.index(1, 1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.setData(model.index(1, 1), QStringLiteral("NOV4A00")));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(dataSet.value(1, 1).asString(), "NOV4A00");
    EXPECT_EQ(dataSet.changeCount(), 1);

    // The joined description is for display only.
    EXPECT_FALSE(model.flags(model.index(0, 2)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.setData(model.index(0, 2), QStringLiteral("Outra")));
    EXPECT_EQ(dataSet.value(0, 2).asString(), "Rota Centro");

    // Bad input: the cell keeps its value and the user is told why.
    EXPECT_FALSE(model.setData(model.index(0, 1), QStringLiteral("12345678901")));
    EXPECT_FALSE(model.setData(model.index(0, 0), QStringLiteral("um")));
    EXPECT_EQ(dataSet.value(0, 1).asString(), "ABC1D23");
    EXPECT_EQ(dataSet.value(0, 0).asInt(), 1);
    // One message for each of the two bad inputs; the refused edit of the read-only column added
    // none.
    EXPECT_EQ(messages.messages().size(), 2);

    EXPECT_EQ(dataSet.applyUpdates(0), 0);
    // A separate query reads the table itself, since the dataset's cache would show the new plate
    // even if nothing had been written.
    Query check(connection, QStringLiteral("SELECT PLACA FROM VIAGENS WHERE ID = 2"));
    check.open();
    EXPECT_EQ(check.field(0).asString(), "NOV4A00");
}

} // namespace
