#pragma once

#include <QString>

// The program's settings functions. A read error shows "Erro na função [ConfigINI]:  " and the
// error text in a plain box and gives the empty string; a write error shows
// "Erro na função [GravaINI]:  " and the error text as a warning, and the caller goes on.
QString fConfigINI(const QString& section, const QString& key);
void fGravaINI(const QString& section, const QString& key, const QString& value);
