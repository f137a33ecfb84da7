#pragma once

#include <QDate>
#include <QString>

namespace Fixtures {

// Creates the demo database at path (which must not exist yet): the suite's tables with a few
// vehicles, routes (one without a vehicle), customers (accented names, masked CNPJ, IE and CEP,
// some without coordinates, some of another type than 'CL') and sales orders of the given day.
// Throws Platform::Failure on any error; a half-made file is removed.
void seedDemoDatabase(const QString& path, QDate today);

} // namespace Fixtures
