#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>

namespace Web {

// Reads a web service's JSON answer for the members a reader uses. In the top-level object,
// and in every object that is an element of a top-level array, only the members named in keys
// (in any letter case) are kept; the others are checked for well-formed JSON and dropped
// unread, so a number out of the double range or nesting of any depth in a member nobody
// reads does not make the answer unreadable. What is kept must be valid as Qt's reader sees
// it. A malformed document gives a null document and the error in *error; a well-formed one
// that is a single value (null, a text, a number) gives a null document and no error.
QJsonDocument readAnswer(const QByteArray& json, const QStringList& keys, QJsonParseError* error);

} // namespace Web
