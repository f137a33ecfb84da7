#pragma once

#include <QString>
#include <QStringList>

namespace Testing {

struct ProcessResult {
    int exitCode = -1; // -1 when it did not start, crashed or timed out
    QString output;    // standard output and error, merged
};

// Runs a program to its end (killed after timeoutMs), with input on its standard input.
ProcessResult runProcess(const QString& program, const QStringList& arguments, int timeoutMs,
                         const QByteArray& input = {});

// Runs a shell script once this process has ended, however it ends (a crash, a kill): the
// script's standard input is a pipe whose writing end only this process holds, so its end of
// file marks this process's end. Begin the script with "cat >/dev/null; ".
void runWhenThisProcessEnds(const QByteArray& script);

// A port that the system gives as free on 127.0.0.1 at this moment.
int freePort();

} // namespace Testing
