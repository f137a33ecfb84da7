#pragma once

#include <QObject>

// The suite's registration-series module. The integrator creates it at start-up with the other
// suite modules and otherwise leaves it idle.
class TdmCadastroSerie : public QObject {
    Q_OBJECT

public:
    explicit TdmCadastroSerie(QObject* parent = nullptr);
};

extern TdmCadastroSerie* dmCadastroSerie;
