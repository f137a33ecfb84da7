#pragma once

#include <QString>

namespace Fixtures {

// The DDL of the suite's tables that the program uses (tests/fixtures/schema.sql), for the
// tests and the demo database.
QString schemaSql();

} // namespace Fixtures
