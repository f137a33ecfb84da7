#pragma once

#include <QObject>

// The suite's second rules module (taxes and numbering). Created at start-up, otherwise idle.
class TdmRegras2 : public QObject {
    Q_OBJECT

public:
    explicit TdmRegras2(QObject* parent = nullptr);
};

extern TdmRegras2* dmRegras2;
