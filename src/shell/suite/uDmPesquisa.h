#pragma once

#include <QObject>

// The suite's search module. Its datasets start closed, whatever state they were designed in.
class TdmPesquisa : public QObject {
    Q_OBJECT

public:
    explicit TdmPesquisa(QObject* parent = nullptr);
};

extern TdmPesquisa* dmPesquisa;
