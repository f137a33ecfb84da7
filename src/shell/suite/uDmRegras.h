#pragma once

#include <QObject>
#include <QString>

// The message-dialog component of the suite's rules module: the four kinds of box and the
// plain box, through the program's one message service (the same one the start-up check and
// the settings writer speak through).
class TMensagem : public QObject {
    Q_OBJECT

public:
    explicit TMensagem(QObject* parent = nullptr);

    void Warning(const QString& vTexto) const;
    void Error(const QString& vTexto) const;
    void Information(const QString& vTexto) const;
    bool Confirmation(const QString& vTexto) const;
    void Plain(const QString& vTexto) const;
};

// The suite's rules module. In this program only its message component msg is used.
class TdmRegras : public QObject {
    Q_OBJECT

public:
    explicit TdmRegras(QObject* parent = nullptr);

    TMensagem* msg;
};

extern TdmRegras* dmRegras;
