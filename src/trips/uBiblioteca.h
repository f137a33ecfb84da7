#pragma once

#include <QString>

#include <cstdint>

// Routines of the suite's general library that the trip assembly needs.

// The next free code of a column: its stored maximum plus one, or 1 when the table is empty.
// Only the program's own (table, column) pairs are accepted, since the names become part of
// the statement text; any other pair is refused like a failed query. A failure shows the error
// box "Erro na função [fGeraCodigo]:  " followed by the error's text and returns 0, so the
// caller goes on and the database decides whether a 0-based code can be stored.
int32_t fGeraCodigo(const QString& vTabela, const QString& vCampo);

// The text without the mask characters . - / \ , ; ( ); every other character, spaces
// included, keeps its place.
QString fTiraMascara(const QString& vTexto);
