#pragma once

#include <QString>

#include <functional>

// The settings file config.ini: every read and write opens it anew, so a value saved anywhere is
// seen by the next read everywhere. Secret keys are stored protected for the current user and
// handed back in plain text.
//
// Where the file lives: beside the executable when a config.ini is there or that folder is
// writable (a portable copy, the build tree, the tests); otherwise, as for a program installed
// in a system folder, in the user's folder $XDG_CONFIG_HOME/IntegradorCorvana (created on the
// first save, mode 0700). The program and integrador-cli share one folder, so they always pick
// the same file.
//
// These functions throw Platform::Failure on errors; the program's own callers go through
// fConfigINI / fGravaINI / TArquivoIni, which show the error and go on.
namespace Settings {

QString filePath();
// The folder of the user's copy: $XDG_CONFIG_HOME (or ~/.config) plus /IntegradorCorvana.
QString userFolder();

// Keys whose values are written protected.
bool isSecret(const QString& section, const QString& key);

QString read(const QString& section, const QString& key);
void write(const QString& section, const QString& key, const QString& value);

// Whether a folder is writable for this process: access(2) with W_OK unless a test replaces it
// (root may write to any folder, so a test that needs a read-only folder says so here).
// An empty function restores the system's answer.
void setFolderWritableForTests(std::function<bool(const QString& folder)> check);

} // namespace Settings
