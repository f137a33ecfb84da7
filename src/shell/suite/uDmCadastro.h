#pragma once

#include <QObject>

// The suite's registration module. Its datasets start closed, whatever state they were designed in.
class TdmCadastro : public QObject {
    Q_OBJECT

public:
    explicit TdmCadastro(QObject* parent = nullptr);
};

extern TdmCadastro* dmCadastro;
