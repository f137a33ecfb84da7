/*
 * Walks through the customers of the cadastro dataset, looks up each address with the geolocation
 * service and writes the coordinates found back to the row. pAtualizar drives the run:
 * pTratarCliente makes the lookups and sorts the answer, pGravar stores a position, and pContar
 * adds the outcome to FResumo. A refusal by the service or FInterromper ends the run early, and
 * pConcluido is then not called. Messages are handled during the loop and the pauses, so
 * FInterromper can change in the middle of a run.
 */
#include "geolocation/Cadastro.Controller.LatLongDao.h"

#include "geolocation/Cadastro.Model.LatLong.h"
#include "platform/Failure.h"
#include "platform/MessageService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cmath>

using Desfecho = TTentativaLatLong::Desfecho;

namespace {

// pTratarCliente compares these words exactly. The first two stop the whole run, the next two are
// tried again after a pause, and the last three mean no result when the answer brings no results.
const QString StatusRecusado = QStringLiteral("REQUEST_DENIED");
const QString StatusCotaDiaria = QStringLiteral("OVER_DAILY_LIMIT");
const QString StatusLimite = QStringLiteral("OVER_QUERY_LIMIT");
const QString StatusErro = QStringLiteral("UNKNOWN_ERROR");
const QString StatusSemResultado = QStringLiteral("ZERO_RESULTS");
const QString StatusInvalido = QStringLiteral("INVALID_REQUEST");
const QString StatusOk = QStringLiteral("OK");

// Fetched anew by each user instead of being kept, and throws when the module or its dataset is
// absent, so callers need no null test.
Database::ClientDataSet& cadastro() {
    if (!dmLatLong || !dmLatLong->cdsCadastro)
        throw Platform::Failure(QStringLiteral("O módulo de geolocalização não foi criado."));
    return *dmLatLong->cdsCadastro;
}

// "STATUS: message", or the status alone when the service said no more.
QString statusComMensagem(const QString& status, const QString& mensagem) {
    return mensagem.trimmed().isEmpty() ? status
                                        : status % QStringLiteral(": ") % mensagem.trimmed();
}

// "street, number - district/UF", leaving out the parts a customer lacks.
QString fEnderecoDoCliente(const QString& logradouro, const QString& numero, const QString& bairro,
                           const QString& uf) {
    // Separators are added only between parts that exist: "Rua A", "10", "Centro", "SP" give "Rua
    // A, 10 - Centro/SP", while "10" and "SP" alone give "10 - SP".
    QString texto = logradouro.trimmed();
    if (!numero.trimmed().isEmpty())
        texto += (texto.isEmpty() ? QString() : QStringLiteral(", ")) + numero.trimmed();
    QString lugar = bairro.trimmed();
    if (!uf.trimmed().isEmpty())
        lugar += (lugar.isEmpty() ? QString() : QStringLiteral("/")) + uf.trimmed();
    if (!lugar.isEmpty())
        texto += (texto.isEmpty() ? QString() : QStringLiteral(" - ")) + lugar;
    return texto;
}

} // namespace

TCadastroLatLong::TCadastroLatLong() = default;

TCadastroLatLong::~TCadastroLatLong() = default;

QString TCadastroLatLong::fTextoResumo(const TResumoLatLong& resumo) {
    QString texto = QStringLiteral("Atualização concluída: %1 cliente(s) atualizado(s), %2 sem "
                                   "resultado e %3 com falha.")
                        .arg(resumo.atualizados)
                        .arg(resumo.semResultado)
                        .arg(resumo.falhas);
    if (resumo.falhas > 0 && !resumo.primeiraFalha.isEmpty())
        texto += QStringLiteral("\nPrimeira falha: ") % resumo.primeiraFalha;
    return texto;
}

QString TCadastroLatLong::fTextoRecusa(const QString& status, const QString& mensagem,
                                       int atualizados) {
    // arg() applies to the last literal alone, so a "%1" within the service's message is left as
    // it is.
    return QStringLiteral("O serviço de geolocalização recusou a consulta (") %
           statusComMensagem(status, mensagem) %
           QStringLiteral(").\nA atualização foi interrompida; %1 cliente(s) atualizado(s) "
                          "antes disso continuam gravados.")
               .arg(atualizados);
}

void TCadastroLatLong::pMostrarLatitude(double latitude) {
    // pAtualizar empties FLocal, so the first latitude shown in a run creates it and the later
    // ones reuse it.
    if (!FLocal) {
        // The user's locale as the run starts, made once for all its customers.
        FLocal.emplace();
        FLocal->setNumberOptions(QLocale::OmitGroupSeparator);
    }
    Platform::messages().plain(FLocal->toString(latitude, 'g', 15));
}

void TCadastroLatLong::pClienteTratado(const TTentativaLatLong&) {}

void TCadastroLatLong::pRecusado(const QString& texto) {
    Platform::messages().error(texto);
}

void TCadastroLatLong::pConcluido(const TResumoLatLong& resumo) {
    // A run in which every customer was updated, or which had no customers, ends without a
    // message.
    if (resumo.semResultado + resumo.falhas > 0)
        Platform::messages().information(fTextoResumo(resumo));
}

void TCadastroLatLong::pProcessarMensagens() {
    QCoreApplication::processEvents();
}

void TCadastroLatLong::pAguardar(std::chrono::milliseconds pausa) {
    QElapsedTimer relogio;
    relogio.start();
    // FInterromper is read again on each pass, so an interruption that arrives with the messages
    // handled here ends the wait before the pause is over.
    while (!FInterromper && relogio.elapsed() < pausa.count()) {
        pProcessarMensagens();
        QThread::msleep(
            static_cast<unsigned long>(std::min<qint64>(10, pausa.count() - relogio.elapsed())));
    }
}

void TCadastroLatLong::pAtualizar() {
    // Clears the flag on every way out of the run, including the early returns and an exception
    // from cadastro().
    struct EmExecucao {
        bool& flag;
        explicit EmExecucao(bool& f) : flag(f) { flag = true; }
        ~EmExecucao() { flag = false; }
    } emExecucao(FEmExecucao);
    FResumo = TResumoLatLong();
    FTentativas.clear();
    FInterromper = false;
    FLocal.reset();
    // The run uses the settings it started with, read once for all its lookups.
    pLerConfiguracao();

    Database::ClientDataSet& cds = cadastro();
    // The reopening must come before recordCount and the field lookups, which rely on the freshly
    // opened data.
    dmLatLong->pReabrirCadastro();
    const int total = cds.recordCount();
    FResumo.clientes = total;
    if (FGauge)
        FGauge->pFaixa(0, total);
    // The fields' places, found once: pReabrirCadastro checked that each is there.
    const int colCodcad = cds.fieldIndex(QStringLiteral("CODCAD"));
    const int colEndereco = cds.fieldIndex(QStringLiteral("ENDERECO"));
    const int colBairro = cds.fieldIndex(QStringLiteral("BAIRRO"));
    const int colNumero = cds.fieldIndex(QStringLiteral("NUMERO"));
    const int colUf = cds.fieldIndex(QStringLiteral("UF"));
    // The window gets its messages handled between customers, though not more often than a
    // screen shows frames: each handling costs about as much as a customer's own work.
    QElapsedTimer desdeMensagens;

    for (int linha = 0; linha < total; ++linha) {
        // pGravar edits the current record, not a row number, so the dataset must stand on this
        // row before the customer is handled.
        cds.setRecNo(linha);
        TTentativaLatLong tentativa;
        tentativa.codcad = cds.value(linha, colCodcad).asInt();
        const QString logradouro = cds.value(linha, colEndereco).asString();
        const QString bairro = cds.value(linha, colBairro).asString();
        const QString numero = cds.value(linha, colNumero).asString();
        const QString uf = cds.value(linha, colUf).asString();
        Setlogradouro(logradouro);
        Setbairro(bairro);
        Setnumero(numero);
        Setuf(uf);
        tentativa.endereco = fEnderecoDoCliente(logradouro, numero, bairro, uf);

        const Passo passo = pTratarCliente(tentativa);
        // The refused customer is neither counted nor added to FTentativas; customers stored
        // earlier keep their coordinates.
        if (passo == Passo::Parar) {
            pRecusado(FResumo.motivoRecusa);
            return;
        }
        pContar(tentativa);
        FTentativas.push_back(tentativa);
        pClienteTratado(tentativa);

        // The timer is invalid until its first start, so messages are handled after the first
        // customer in any case. It restarts after the handling, which keeps that time out of the
        // interval.
        if (!desdeMensagens.isValid() || desdeMensagens.elapsed() >= IntervaloMensagens) {
            pProcessarMensagens();
            desdeMensagens.start();
        }
        if (FGauge)
            FGauge->AddProgress(1);
        // Tested only after the customer is counted and recorded, so the summary includes the one
        // during which the interruption came.
        if (FInterromper) {
            FResumo.interrompido = true;
            return;
        }
    }
    pConcluido(FResumo);
}

TCadastroLatLong::Passo TCadastroLatLong::pTratarCliente(TTentativaLatLong& tentativa) {
    // novaTentativa indexes FPausas, so n pauses allow at most n + 1 lookups: with two pauses,
    // lookups 0 and 1 may be followed by a wait, and lookup 2 ends as Falha.
    for (size_t novaTentativa = 0;; ++novaTentativa) {
        // A failed call is not repeated; only the two statuses tested below lead to another
        // lookup.
        if (!FConsumir()) {
            tentativa.desfecho = Desfecho::Falha;
            tentativa.motivo = falha();
            return Passo::Seguir;
        }
        // Without an answer object the status is empty, which ends below as SemResultado with
        // "nenhum resultado".
        const QString status = FGeo ? FGeo->status() : QString();
        const QString mensagem = FGeo ? FGeo->error_message() : QString();

        if (status == StatusRecusado || status == StatusCotaDiaria) {
            FResumo.recusado = true;
            FResumo.motivoRecusa = fTextoRecusa(status, mensagem, FResumo.atualizados);
            return Passo::Parar;
        }
        if (status == StatusLimite || status == StatusErro) {
            if (novaTentativa < FPausas.size() && !FInterromper) {
                pAguardar(FPausas[novaTentativa]);
                // Tested again because pAguardar may have been cut short; the customer then ends
                // as Falha instead of being looked up once more.
                if (!FInterromper)
                    continue;
            }
            tentativa.desfecho = Desfecho::Falha;
            tentativa.motivo = statusComMensagem(status, mensagem);
            return Passo::Seguir;
        }
        // Results are taken whatever the remaining status says, and only the first one is used.
        if (FGeo && !FGeo->results().empty()) {
            const TLatLong& local = FGeo->results().front().geometry().location();
            pMostrarLatitude(local.lat());
            // A zero in either coordinate counts as no position: 0 and -46.6 end as SemResultado
            // and nothing is written.
            if (local.lat() != 0 && local.lng() != 0) {
                pGravar(tentativa, local.lat(), local.lng());
            } else {
                tentativa.desfecho = Desfecho::SemResultado;
                tentativa.motivo = QStringLiteral("coordenadas 0");
            }
            return Passo::Seguir;
        }
        if (status.isEmpty() || status == StatusOk || status == StatusSemResultado ||
            status == StatusInvalido) {
            tentativa.desfecho = Desfecho::SemResultado;
            tentativa.motivo = status.isEmpty() ? QStringLiteral("nenhum resultado")
                                                : statusComMensagem(status, mensagem);
        } else {
            // A status this program does not know: not a result, and not to be taken for one.
            tentativa.desfecho = Desfecho::Falha;
            tentativa.motivo = statusComMensagem(status, mensagem);
        }
        return Passo::Seguir;
    }
}

void TCadastroLatLong::pGravar(TTentativaLatLong& tentativa, double latitude, double longitude) {
    // Outside these ranges the answer is no position on Earth; the column would take it, the
    // trip service would not.
    if (std::fabs(latitude) > 90 || std::fabs(longitude) > 180) {
        tentativa.desfecho = Desfecho::Falha;
        tentativa.motivo = QStringLiteral("coordenadas fora da faixa (%1, %2)")
                               .arg(latitude, 0, 'g', 15)
                               .arg(longitude, 0, 'g', 15);
        return;
    }
    Database::ClientDataSet& cds = cadastro();
    const Database::Decimal lat = Database::Decimal::fromDouble(latitude, 12);
    const Database::Decimal lng = Database::Decimal::fromDouble(longitude, 12);
    cds.edit();
    cds.setField(QStringLiteral("LATITUDE"), lat);
    cds.setField(QStringLiteral("LONGITUDE"), lng);
    cds.post();
    if (cds.applyUpdates(0) > 0) {
        // The error texts are copied before cancelUpdates, which drops the rejected change so that
        // it does not go along with the next customer's applyUpdates.
        const QStringList erros = cds.lastApplyErrors();
        cds.cancelUpdates();
        tentativa.desfecho = Desfecho::Falha;
        tentativa.motivo = erros.isEmpty() ? QStringLiteral("a gravação falhou") : erros.first();
        return;
    }
    // Set only once the update was applied, so Gravado and the coordinates in the attempt stand
    // for a stored row.
    tentativa.desfecho = Desfecho::Gravado;
    tentativa.latitude = lat;
    tentativa.longitude = lng;
}

void TCadastroLatLong::pContar(const TTentativaLatLong& tentativa) {
    switch (tentativa.desfecho) {
    case Desfecho::Gravado:
        ++FResumo.atualizados;
        break;
    case Desfecho::SemResultado:
        ++FResumo.semResultado;
        break;
    case Desfecho::Falha:
        // The old count is compared, so only the first failure sets the text: if customer 57 fails
        // first, primeiraFalha starts with "cliente 57: " and later failures only raise the count.
        if (FResumo.falhas++ == 0)
            FResumo.primeiraFalha =
                QStringLiteral("cliente %1: ").arg(tentativa.codcad) % tentativa.motivo;
        break;
    }
}
