#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

class TViagemTitulo;

// The JSON text of a trip batch exactly as the trip-planning service receives it: members in
// their fixed order, CR LF line breaks with the service's indentation, numbers reduced to 15
// significant digits and every character outside printable ASCII escaped, so the bytes are the
// same in any ASCII-compatible encoding.
//
// A number that JSON cannot carry (NaN or an infinity) is refused with a Platform::Failure naming
// the member and the order, rather than sending a made-up value.
namespace TripDocument {

// The document, ready to post.
QByteArray toBytes(const TViagemTitulo& batch);
// The same document as text.
QString toText(const TViagemTitulo& batch);

// The forms of single values, as written inside the document.
QByteArray numberText(double value);
QByteArray quotedText(QStringView text);

} // namespace TripDocument
