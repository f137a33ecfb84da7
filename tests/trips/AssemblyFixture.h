#pragma once

#include "database/Connection.h"
#include "support/FirebirdFixture.h"
#include "support/RecordingMessageService.h"
#include "support/TestFolder.h"
#include "trips/Viagem.Model.Principal.h"

#include <gtest/gtest.h>

#include <memory>

namespace Testing {

// The suite's tables with three routes of 15/03/2024: route 10 (vehicle "ABC1D23") with the
// open orders P001 and P003 of customer 100 and P002 of customer 101 (mostly nulls), route 20
// (vehicle "XYZ-9876") with P004, route 30 (no vehicle) with P005; P006 of route 10 is in trip
// 77 already. On 16/03/2024 route 10 has only P008, which is in a trip.
extern const char* const assemblyRows;

// A database with assemblyRows, DmConexao and dmViagem on it, config.ini with VIAGEM/APP
// "APP-77", and a recorder for message boxes.
class AssemblyTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Statements of another station: a connection of their own, committed at once.
    void otherStation(const QString& script) { m_database->run(script); }
    // The rows of a query on the program's connection, each as its values.
    QList<Database::Row> rows(const QString& sql, const Database::Params& params = {});
    Database::Value scalar(const QString& sql, const Database::Params& params = {});

    Database::Connection& connection() { return m_module->connection(); }
    TdmViagem& dm() { return *m_dm; }

    TestFolder m_folder;
    RecordingMessageService m_messages;
    std::unique_ptr<FirebirdDatabase> m_database;
    std::unique_ptr<ConnectedModule> m_module;
    std::unique_ptr<TdmViagem> m_dm;
};

} // namespace Testing
