#pragma once

#include <QObject>

// The suite's invoice module. Created at start-up, otherwise idle.
class TdmNota : public QObject {
    Q_OBJECT

public:
    explicit TdmNota(QObject* parent = nullptr);
};

extern TdmNota* dmNota;
