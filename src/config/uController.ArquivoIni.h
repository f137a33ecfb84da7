#pragma once

#include <QString>

// The settings file as a small object, created and released around each use (the HTTP
// transport reads its settings through it). Same behaviour as fConfigINI / fGravaINI, except
// that a write error is shown in a plain box.
class TArquivoIni {
public:
    QString fConfigINI(const QString& section, const QString& key) const;
    void fGravaINI(const QString& section, const QString& key, const QString& value) const;
};
