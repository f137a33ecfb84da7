#pragma once

// Reading back what the map window's page shows, for the tests of the windows that open it.
#include "mapa/Mapa.View.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace Testing {

// Waits until the page has its markers, then until `condicao` holds for what it shows (read
// through the window's bridge every 100 ms), and answers the last reading. An empty object when
// time ran out (the failure says why).
inline QJsonObject estadoDoMapa(
    TfrMapa& mapa,
    const std::function<bool(const QJsonObject&)>& condicao =
        [](const QJsonObject&) { return true; },
    int milissegundos = 30000) {
    if (!QTest::qWaitFor([&] { return mapa.pronto() || !mapa.fAviso().isEmpty(); },
                         milissegundos) ||
        !mapa.pronto()) {
        ADD_FAILURE() << "o mapa não ficou pronto: " << mapa.fAviso().toStdString();
        return {};
    }
    QJsonObject ultimo;
    const bool cumprida = QTest::qWaitFor(
        [&] {
            std::optional<QJsonObject> estado;
            mapa.pConsultarPagina([&](const QJsonObject& lido) { estado = lido; });
            if (!QTest::qWaitFor([&] { return estado.has_value(); }, 5000))
                return false;
            ultimo = *estado;
            if (condicao(ultimo))
                return true;
            QTest::qWait(100);
            return false;
        },
        milissegundos);
    if (!cumprida)
        ADD_FAILURE() << "a página do mapa não chegou ao estado esperado";
    return ultimo;
}

// The texts of a list of the page's state: "popup" of each marker, "texto" of each entry of
// the "sem coordenadas" list.
inline QStringList textos(const QJsonObject& estado, const char* lista, const char* campo) {
    QStringList resultado;
    for (const QJsonValue& item : estado.value(QLatin1String(lista)).toArray())
        resultado << item.toObject().value(QLatin1String(campo)).toVariant().toString();
    return resultado;
}

} // namespace Testing
