#pragma once

#include <QObject>

// The trip data module: the datasets of the trip flow, bound to the one connection of
// DmConexao. Created once at start-up and kept for the whole run.
class TdmViagem : public QObject {
    Q_OBJECT

public:
    explicit TdmViagem(QObject* parent = nullptr);
};

// The instance that the program uses; the application object creates and owns it.
extern TdmViagem* dmViagem;
