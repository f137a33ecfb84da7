#pragma once

#include <QString>

// The settings file config.ini beside the executable: every read and write opens it anew, so a
// value saved anywhere is seen by the next read everywhere. Secret keys are stored protected for
// the current user and handed back in plain text.
//
// These functions throw Platform::Failure on errors; the program's own callers go through
// fConfigINI / fGravaINI / TArquivoIni, which show the error and go on.
namespace Settings {

QString filePath();

// Keys whose values are written protected.
bool isSecret(const QString& section, const QString& key);

QString read(const QString& section, const QString& key);
void write(const QString& section, const QString& key, const QString& value);

} // namespace Settings
