// The cached dataset against a real embedded Firebird file, one fresh file per test.
#include "database/ClientDataSet.h"
#include "platform/Failure.h"
#include "support/FirebirdFixture.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace Database;

namespace {

// Checks how cached edits reach the stored rows: each test reads trips into the dataset, changes
// them in memory and compares the table before or after an apply. The fixture seeds the database
// and binds the query, its update table and its column rules; stored() then reads the table
// through a second connection, so it shows committed data and not the cache. Edits must be posted
// before applyUpdates, which returns the number of failed changes and takes the number tolerated.
// Several tests rest on one rule: a row is found again by the values it was read with, so a change
// made elsewhere in between makes the apply fail.
const QString tripList = QStringLiteral(
    "SELECT V.ID, V.COD_ROTA, V.PLACA, V.DATA, R.DESCRICAO, V.ENVIADO, V.COD_VIAGEM "
    "FROM VIAGENS V INNER JOIN CAD_ROTA R ON V.COD_ROTA = R.ID WHERE V.DATA = ? ORDER BY V.ID");
const QDate day(2024, 5, 10);

// The connection is not told to stay open, so it opens and closes with its users; the last test in
// the file depends on that.
class ClientDataSetTest : public ::testing::Test {
protected:
    // Trips 1 and 2 fall on the queried day and trip 3 on the next, so the dataset holds two rows
    // while the table holds three. Trip 3 shows that an apply leaves other rows alone, and its ID
    // serves as a key that is taken although the dataset does not show it. Trip 2 has a null PLACA
    // for the null cases.
    ClientDataSetTest()
        : database(QStringLiteral(
              "INSERT INTO CAD_ROTA (ID, DESCRICAO, ID_VEICULO) VALUES (1, 'Rota Centro', 1);"
              "INSERT INTO CAD_ROTA (ID, DESCRICAO, ID_VEICULO) VALUES (2, 'Rota Norte', NULL);"
              "INSERT INTO VIAGENS VALUES (1, 1, 'ABC1D23', '2024-05-10', 'N', 7);"
              "INSERT INTO VIAGENS VALUES (2, 2, NULL, '2024-05-10', 'N', 7);"
              "INSERT INTO VIAGENS VALUES (3, 1, 'XYZ9K88', '2024-05-11', 'S', 6);")) {
        database.configure(connection);
        dataSet.setCommandText(tripList);
        dataSet.setParams({day});
        dataSet.setUpdateTable(QStringLiteral("VIAGENS"));
        // DESCRICAO comes from the joined CAD_ROTA, not from the update table.
        dataSet.setDisplayOnly({QStringLiteral("DESCRICAO")});
        dataSet.setRequired({QStringLiteral("ID")});
    }

    // The table as stored, one "ID|PLACA|ENVIADO|COD_VIAGEM" line per row, read through a
    // connection of its own.
    QStringList stored() {
        // Uncommitted work on the fixture's connection stays out of this result, because the
        // reader has a transaction of its own.
        Connection reader;
        database.configure(reader);
        Query query(reader, QStringLiteral(
                                "SELECT ID, PLACA, ENVIADO, COD_VIAGEM FROM VIAGENS ORDER BY ID"));
        QStringList rows;
        for (query.open(); !query.eof(); query.next()) {
            // A null reads as empty text, so trip 2 gives "2||N|7". A null and an empty string
            // look the same here.
            rows << query.field(0).asString() + u'|' + query.field(1).asString() + u'|' +
                        query.field(2).asString() + u'|' + query.field(3).asString();
        }
        return rows;
    }

    // Takes a row index counted from 0, not an ID: row 1 is trip 2. It ends with the post, so the
    // change waits in the cache until applyUpdates.
    void editPlate(int row, const QString& plate) {
        dataSet.setRecNo(row);
        dataSet.edit();
        dataSet.setField(QStringLiteral("PLACA"), plate);
        dataSet.post();
    }

    // The order of these members matters: they are destroyed in reverse, so the dataset goes
    // before the connection it points to, and the connection before its database.
    Testing::FirebirdDatabase database;
    Connection connection;
    ClientDataSet dataSet{&connection};
    // What stored() returns for the untouched seed; it must be kept in step with the constructor's
    // inserts.
    const QStringList asSeeded{"1|ABC1D23|N|7", "2||N|7", "3|XYZ9K88|S|6"};
};

TEST_F(ClientDataSetTest, FetchesEveryRowAndBrowses) {
    dataSet.open();
    ASSERT_EQ(dataSet.recordCount(), 2);
    EXPECT_FALSE(dataSet.eof());
    // The lower-case name finds the column ID: field names are matched without regard to case.
    EXPECT_EQ(dataSet.fieldByName(QStringLiteral("id")).asInt(), 1);
    EXPECT_EQ(dataSet.fieldByName(QStringLiteral("DESCRICAO")).asString(), "Rota Centro");
    dataSet.next();
    EXPECT_EQ(dataSet.recNo(), 1);
    EXPECT_TRUE(dataSet.fieldByName(QStringLiteral("PLACA")).isNull());
    // Moving past the last row is what sets eof; standing on row 1, the last, does not.
    dataSet.next();
    EXPECT_TRUE(dataSet.eof());
    dataSet.first();
    EXPECT_EQ(dataSet.recNo(), 0);
    EXPECT_THROW(dataSet.fieldByName(QStringLiteral("NADA")), Platform::Failure);

    EXPECT_TRUE(dataSet.isWritable(dataSet.fieldIndex(QStringLiteral("PLACA"))));
    EXPECT_FALSE(dataSet.isWritable(dataSet.fieldIndex(QStringLiteral("DESCRICAO"))));

    // The new parameter takes effect when the query runs again, hence the close and open around
    // it. No trip has this date, and an empty result is at eof from the start.
    dataSet.close();
    dataSet.setParams({QDate(2030, 1, 1)});
    dataSet.open();
    EXPECT_TRUE(dataSet.isEmpty());
    EXPECT_TRUE(dataSet.eof());
}

TEST_F(ClientDataSetTest, AppliesInsertEditAndDeleteInOneTransaction) {
    dataSet.open();
    editPlate(0, QStringLiteral("NOV4A00"));
    dataSet.setRecNo(1);
    dataSet.deleteRecord();
    dataSet.append();
    dataSet.setField(QStringLiteral("ID"), 10);
    dataSet.setField(QStringLiteral("COD_ROTA"), 2);
    dataSet.setField(QStringLiteral("DATA"), day);
    dataSet.setField(QStringLiteral("ENVIADO"), QStringLiteral("N"));
    dataSet.setField(QStringLiteral("COD_VIAGEM"), 8);
    dataSet.post();
    EXPECT_EQ(dataSet.changeCount(), 3);

    EXPECT_EQ(dataSet.applyUpdates(0), 0) << dataSet.lastApplyErrors().join(u'\n').toStdString();
    EXPECT_EQ(dataSet.changeCount(), 0);
    // Row 10 was given no PLACA, so it is stored as null. Trip 2 is gone, and trip 3, which the
    // dataset did not read, is as seeded.
    EXPECT_EQ(stored(), (QStringList{"1|NOV4A00|N|7", "3|XYZ9K88|S|6", "10||N|8"}));

    // What was applied is now the row as read: a further change finds it.
    editPlate(0, QStringLiteral("OUT2B11"));
    EXPECT_EQ(dataSet.applyUpdates(0), 0);
    EXPECT_EQ(stored().first(), "1|OUT2B11|N|7");
}

// One change of each kind is pending, and the deleted and added rows shift the positions, so the
// count, order and values checked below show that all three were undone.
TEST_F(ClientDataSetTest, CancelUpdatesReturnsToTheRowsAsRead) {
    dataSet.open();
    editPlate(1, QStringLiteral("NOV4A00"));
    dataSet.setRecNo(0);
    dataSet.deleteRecord();
    dataSet.append();
    dataSet.setField(QStringLiteral("ID"), 11);
    dataSet.post();
    dataSet.cancelUpdates();

    EXPECT_EQ(dataSet.changeCount(), 0);
    ASSERT_EQ(dataSet.recordCount(), 2);
    EXPECT_EQ(dataSet.value(0, 0).asInt(), 1);
    // Column 2 is PLACA in the order of the select list.
    EXPECT_EQ(dataSet.value(0, 2).asString(), "ABC1D23");
    EXPECT_TRUE(dataSet.value(1, 2).isNull());
    EXPECT_EQ(stored(), asSeeded);
}

TEST_F(ClientDataSetTest, AFailedApplyWithNoErrorToleratedKeepsNothing) {
    dataSet.open();
    editPlate(0, QStringLiteral("NOV4A00")); // would succeed on its own
    dataSet.append();
    dataSet.setField(QStringLiteral("ID"), 3); // taken: the primary key refuses it
    dataSet.post();

    EXPECT_EQ(dataSet.applyUpdates(0), 1);
    EXPECT_EQ(stored(), asSeeded);
    // The edit of row 0 went through inside the transaction but was undone with it, so it must
    // count as pending again beside the refused insert.
    EXPECT_EQ(dataSet.changeCount(), 2);
    ASSERT_EQ(dataSet.lastApplyErrors().size(), 1);
    EXPECT_TRUE(dataSet.lastApplyErrors().first().contains(QStringLiteral("VIAGENS")))
        << dataSet.lastApplyErrors().first().toStdString();

    // Tolerating errors commits what went through and keeps the failed change pending.
    EXPECT_EQ(dataSet.applyUpdates(-1), 1);
    EXPECT_EQ(stored().first(), "1|NOV4A00|N|7");
    EXPECT_EQ(dataSet.changeCount(), 1);
}

// The other connection changes columns that the edit below does not touch, so the conflict shows
// that the columns read are compared, not just those edited.
TEST_F(ClientDataSetTest, ARowChangedByAnotherConnectionFailsTheApply) {
    dataSet.open();
    Connection other;
    database.configure(other);
    other.execute(QStringLiteral("UPDATE VIAGENS SET COD_VIAGEM = 99 WHERE ID = 1"));
    other.execute(QStringLiteral("UPDATE VIAGENS SET ENVIADO = 'S' WHERE ID = 2"));

    dataSet.setRecNo(0);
    dataSet.edit();
    dataSet.setField(QStringLiteral("ENVIADO"), QStringLiteral("S"));
    dataSet.post();
    // The row was read with COD_VIAGEM 7 and now holds 99, so the update finds no row, and that
    // counts as one error.
    EXPECT_EQ(dataSet.applyUpdates(0), 1);

    // Drops the refused edit; left pending, it would fail again and add to the count of the
    // delete's apply.
    dataSet.cancelUpdates();
    dataSet.setRecNo(1);
    dataSet.deleteRecord();
    // A delete is held to the same comparison: ENVIADO was read as N and is now S, so trip 2
    // stays.
    EXPECT_EQ(dataSet.applyUpdates(0), 1);

    EXPECT_EQ(stored(), (QStringList{"1|ABC1D23|N|99", "2||S|7", "3|XYZ9K88|S|6"}));
}

// A change that the dataset could not write is refused with the reason, before anything is
// written: a text blob cannot be compared, so a row read with no other column of its table is
// found by nothing; a row added when no column read is written would be stored empty.
TEST_F(ClientDataSetTest, AChangeThatWouldFindOrWriteNothingFailsWithTheReason) {
    database.run(QStringLiteral("CREATE TABLE NOTAS (ID INTEGER, OBS BLOB SUB_TYPE TEXT);"
                                "INSERT INTO NOTAS (ID, OBS) VALUES (1, 'primeira')"));
    ClientDataSet notes(&connection);
    notes.setCommandText(QStringLiteral("SELECT OBS FROM NOTAS"));
    notes.setUpdateTable(QStringLiteral("NOTAS"));
    // Gives the text of the refusal. If the apply goes through, it returns a text that holds none
    // of the expected phrases, so the check fails and shows what happened.
    const auto refusal = [&notes] {
        try {
            notes.applyUpdates(0);
        } catch (const Platform::Failure& failure) {
            return failure.text();
        }
        return QStringLiteral("(applied)");
    };
    const auto storedNotes = [this] {
        Connection reader;
        database.configure(reader);
        Query query(reader, QStringLiteral("SELECT OBS FROM NOTAS ORDER BY ID"));
        QStringList rows;
        for (query.open(); !query.eof(); query.next())
            rows << query.field(0).asString();
        return rows;
    };

    notes.open();
    // The blob can be written but not compared, so the refusals below come from finding the row
    // and not from a column barred from writing.
    ASSERT_TRUE(notes.isWritable(0));
    notes.edit();
    notes.setField(QStringLiteral("OBS"), QStringLiteral("segunda"));
    notes.post();
    EXPECT_TRUE(refusal().contains(QStringLiteral("localizar o registro")));
    notes.cancelUpdates();
    notes.deleteRecord();
    EXPECT_TRUE(refusal().contains(QStringLiteral("localizar o registro")));
    EXPECT_EQ(notes.changeCount(), 1);

    notes.close();
    // With its one column display only, the dataset has nothing to write, and the insert must be
    // refused even though OBS was given a value.
    notes.setDisplayOnly({QStringLiteral("OBS")});
    notes.open();
    notes.append();
    notes.setField(QStringLiteral("OBS"), QStringLiteral("terceira"));
    notes.post();
    EXPECT_TRUE(refusal().contains(QStringLiteral("A inclusão não foi gravada")));
    EXPECT_EQ(notes.changeCount(), 1);
    EXPECT_EQ(storedNotes(), QStringList{QStringLiteral("primeira")});
}

TEST_F(ClientDataSetTest, AColumnReadAsNullIsFoundAsNull) {
    dataSet.open();
    // A comparison with = NULL matches no row in SQL, so the update has to ask for IS NULL or this
    // edit would be taken for a conflict.
    editPlate(1, QStringLiteral("NOV4A00")); // PLACA was null
    EXPECT_EQ(dataSet.applyUpdates(0), 0) << dataSet.lastApplyErrors().join(u'\n').toStdString();
    EXPECT_EQ(stored().at(1), "2|NOV4A00|N|7");
}

TEST_F(ClientDataSetTest, DisplayOnlyColumnsAreNeverWritten) {
    // COD_VIAGEM belongs to the update table, so it is this list alone that keeps 55 from being
    // stored. The edit of PLACA gives the apply something to write.
    dataSet.setDisplayOnly({QStringLiteral("DESCRICAO"), QStringLiteral("COD_VIAGEM")});
    dataSet.open();
    dataSet.setRecNo(0);
    dataSet.edit();
    dataSet.setField(QStringLiteral("DESCRICAO"), QStringLiteral("Outra"));
    dataSet.setField(QStringLiteral("COD_VIAGEM"), 55);
    dataSet.setField(QStringLiteral("PLACA"), QStringLiteral("NOV4A00"));
    dataSet.post();
    EXPECT_EQ(dataSet.applyUpdates(0), 0) << dataSet.lastApplyErrors().join(u'\n').toStdString();

    EXPECT_EQ(stored().first(), "1|NOV4A00|N|7");
    Connection reader;
    database.configure(reader);
    Query route(reader, QStringLiteral("SELECT DESCRICAO FROM CAD_ROTA WHERE ID = 1"));
    route.open();
    EXPECT_EQ(route.field(0).asString(), "Rota Centro");
}

TEST_F(ClientDataSetTest, ColumnsMadeDisplayOnlyWhileOpenGetStatementsOfTheirOwn) {
    // Both applies change PLACA alone on a row read without nulls, among five writable
    // columns: the same shape of change, over other columns.
    dataSet.setDisplayOnly({QStringLiteral("DESCRICAO"), QStringLiteral("COD_VIAGEM")});
    dataSet.open();
    editPlate(0, QStringLiteral("NOV4A00"));
    ASSERT_EQ(dataSet.applyUpdates(0), 0) << dataSet.lastApplyErrors().join(u'\n').toStdString();

    // The dataset is not reopened. The first apply compared ENVIADO and left out COD_VIAGEM; this
    // one does the reverse. A statement kept from the first would not fit the values now given,
    // and the row would not be found.
    dataSet.setDisplayOnly({QStringLiteral("DESCRICAO"), QStringLiteral("ENVIADO")});
    editPlate(0, QStringLiteral("OUT2B11"));
    EXPECT_EQ(dataSet.applyUpdates(0), 0) << dataSet.lastApplyErrors().join(u'\n').toStdString();
    EXPECT_EQ(stored().first(), "1|OUT2B11|N|7");
}

TEST_F(ClientDataSetTest, BadInputIsRefusedAndLosesNothing) {
    dataSet.open();
    dataSet.append();
    dataSet.setField(QStringLiteral("PLACA"), QStringLiteral("SEM1D00"));
    // The refused post leaves the row in edit mode with its values, which is why ID can be set
    // next and PLACA is still there afterwards.
    EXPECT_THROW(dataSet.post(), Platform::Failure); // ID is required
    dataSet.setField(QStringLiteral("ID"), 12);
    dataSet.post();
    EXPECT_EQ(dataSet.fieldByName(QStringLiteral("PLACA")).asString(), "SEM1D00");

    dataSet.edit();
    // Eleven characters for a column of ten. The refusal comes from setField itself, before any
    // apply, and the old value stays in the field.
    EXPECT_THROW(dataSet.setField(QStringLiteral("PLACA"), QStringLiteral("12345678901")),
                 Platform::Failure); // PLACA holds 10
    EXPECT_THROW(dataSet.setField(QStringLiteral("COD_ROTA"), QStringLiteral("dois")),
                 Platform::Failure);
    dataSet.post();
    EXPECT_EQ(dataSet.fieldByName(QStringLiteral("PLACA")).asString(), "SEM1D00");

    EXPECT_THROW(dataSet.setField(QStringLiteral("PLACA"), QStringLiteral("X")),
                 Platform::Failure); // not in edit mode
}

// A second connection holds the row locked; the apply waits for it.
class LockWait : public ClientDataSetTest, public ::testing::WithParamInterface<bool> {};

// The dataset has read trip 1 before the holder changes it, so the value it will compare is
// COD_VIAGEM 7 in both runs.
TEST_P(LockWait, ApplyWaitsForTheHolderThenFollowsItsOutcome) {
    const bool holderCommits = GetParam();
    dataSet.open();
    editPlate(0, QStringLiteral("NOV4A00"));

    Connection holder;
    database.configure(holder);
    holder.startTransaction();
    holder.execute(QStringLiteral("UPDATE VIAGENS SET COD_VIAGEM = 42 WHERE ID = 1"));
    // The release needs its own thread because applyUpdates blocks this one. The thread uses the
    // holder by reference, so it must be joined before the holder goes out of scope.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        if (holderCommits)
            holder.commit();
        else
            holder.rollback();
    });
    QElapsedTimer timer;
    timer.start();
    const int errors = dataSet.applyUpdates(0);
    const qint64 waited = timer.elapsed();
    release.join();

    // The thread starts its 600 ms sleep before the timer starts, so the measured wait can be a
    // little shorter; 500 leaves room for that.
    EXPECT_GE(waited, 500);
    if (holderCommits) {
        // The committed 42 no longer matches the 7 that was read, so the waiting update finds no
        // row. After a rollback the 7 is back and the same update succeeds.
        EXPECT_EQ(errors, 1);
        EXPECT_EQ(stored().first(), "1|ABC1D23|N|42");
    } else {
        EXPECT_EQ(errors, 0) << dataSet.lastApplyErrors().join(u'\n').toStdString();
        EXPECT_EQ(stored().first(), "1|NOV4A00|N|7");
    }
}

INSTANTIATE_TEST_SUITE_P(Holder, LockWait, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Commits" : "RollsBack"; });

// Two datasets share the connection, and they are closed in the order they were opened, so it has
// to stay open for the second after the one that opened it is closed.
TEST_F(ClientDataSetTest, TheConnectionClosesWithTheLastDatasetAndReopensByItself) {
    EXPECT_FALSE(connection.isOpen());
    ClientDataSet second(&connection);
    second.setCommandText(QStringLiteral("SELECT ID FROM CAD_ROTA"));

    dataSet.open();
    second.open();
    EXPECT_TRUE(connection.isOpen());
    dataSet.close();
    EXPECT_TRUE(connection.isOpen());
    second.close();
    EXPECT_FALSE(connection.isOpen());

    dataSet.open(); // opens it again with the same parameters
    EXPECT_TRUE(connection.isOpen());
    EXPECT_EQ(dataSet.recordCount(), 2);
    dataSet.close();

    // A statement run at once uses it and lets it close again.
    EXPECT_EQ(
        connection.execute(QStringLiteral("UPDATE VIAGENS SET ENVIADO = 'S' WHERE ID = ?"), {2}),
        1);
    EXPECT_FALSE(connection.isOpen());
    EXPECT_EQ(stored().at(1), "2||S|7");
}

} // namespace
