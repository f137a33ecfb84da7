#pragma once

#include "mapa/Mapa.Controller.h"

#include <QDialog>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Ui {
class TfrMapa;
}

// "Mapa": points on a map in the embedded browser, one numbered marker per point with
// coordinates (the customer's name, address and order in its popup), the extent of the markers
// fitted, and a side list in red of the points without coordinates. The page draws what the
// window hands it through the bridge (Mapa.Controller) and fetches nothing but the background's
// tiles; without them the markers stay, on a plain background, with a line that says so.
class TfrMapa : public QDialog {
    Q_OBJECT

public:
    explicit TfrMapa(QWidget* parent = nullptr);
    ~TfrMapa() override;

    // Shows these points under this title (the page is loaded now; the markers follow once it
    // has loaded: mapaPronto).
    void pMostrar(const QString& titulo, std::vector<Mapa::TParadaMapa> paradas);

    // Reads back what the page shows (corvanaMapa.estado in the page); `resposta` is called
    // with it later, or with an empty object when the page could not answer.
    void pConsultarPagina(std::function<void(const QJsonObject&)> resposta);

    // Whether the markers are on the page.
    bool pronto() const { return m_pronto; }
    // The browser, or null when it could not be loaded (the window then says why).
    QWidget* WebBrowser() const { return m_navegador; }
    // The sentence shown in place of the map when there is none.
    QString fAviso() const;

    // A new map window over `dono`, freed when closed.
    static TfrMapa* fAbrir(QWidget* dono, const QString& titulo,
                           std::vector<Mapa::TParadaMapa> paradas);

Q_SIGNALS:
    void mapaPronto();

private Q_SLOTS:
    void pCargaConcluida(const QUrl& endereco);
    void pCargaFalhou(const QUrl& endereco, const QString& motivo);
    void pScriptConcluido(int numero, const QVariant& valor);

private:
    int pExecutar(const QString& script);
    void pSemMapa(const QString& motivo);

    std::unique_ptr<Ui::TfrMapa> ui;
    QWidget* m_navegador = nullptr;
    std::vector<Mapa::TParadaMapa> m_paradas;
    bool m_pronto = false;
    int m_scriptMostrar = 0;
    std::map<int, std::function<void(const QJsonObject&)>> m_consultas;
};
