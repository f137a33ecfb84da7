#pragma once

#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

// Named points of a trip send where a test makes the send die: the hook installed here runs at
// each point and may throw (the send then stops there, leaving the database and the send journal
// as a process killed at that moment would) or end the process. Without a hook the points cost
// nothing. integrador-cli installs one from INTEGRADOR_CLI_PARAR_EM (see DEVELOPERS.md).
namespace SendFault {

enum class Point {
    AfterPost,       // "apos-envio": the service has the trip; its answer is not kept yet
    AfterAnswer,     // "apos-resposta": the answer is kept in the journal, nothing recorded
    InsideRecording, // "durante-gravacao": the orders are written, the transaction still open
    AfterCommit,     // "apos-gravacao": committed, the journal still says "respondida"
};

QString name(Point point);
std::optional<Point> fromName(QStringView name);

// An empty function removes the hook.
void install(std::function<void(Point)> hook);
// Runs the hook, if any.
void at(Point point);

} // namespace SendFault
