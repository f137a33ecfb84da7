#include "trips/uBiblioteca.h"

#include "database/uDmConexao.h"
#include "platform/Failure.h"
#include "platform/MessageService.h"

#include <limits>

namespace {

// The columns whose next code the program draws. Names never come from outside: a table or
// column name cannot be a statement parameter, so this list is what keeps the text fixed.
struct CodedColumn {
    const char* table;
    const char* column;
};
constexpr CodedColumn codedColumns[] = {
    {"VIAGENS", "ID"},
    {"VIAGENS", "COD_VIAGEM"},
};

bool isCodedColumn(const QString& table, const QString& column) {
    for (const CodedColumn& known : codedColumns) {
        if (table == QLatin1String(known.table) && column == QLatin1String(known.column))
            return true;
    }
    return false;
}

int32_t nextCode(const QString& table, const QString& column) {
    if (!isCodedColumn(table, column))
        throw Platform::Failure(
            QStringLiteral("Tabela ou campo não permitido para gerar código: %1.%2.")
                .arg(table, column));
    if (DmConexao == nullptr)
        throw Platform::Failure(QStringLiteral("Conexão com o banco de dados não criada."));

    Database::Query query(DmConexao->FBConnection, QStringLiteral("SELECT MAX(") % column %
                                                       QStringLiteral(") AS codigo FROM ") % table);
    query.open();
    // By position: Firebird reports the alias in upper case, SQL Server as written.
    const Database::Value maximum = query.field(0);
    query.close();
    if (maximum.isNull())
        return 1;
    const qint64 next = maximum.asInt() + 1;
    if (next > std::numeric_limits<int32_t>::max())
        throw Platform::Failure(QStringLiteral("Não há código livre em %1.%2: o maior já é %3.")
                                    .arg(table, column)
                                    .arg(maximum.asInt()));
    return static_cast<int32_t>(next);
}

} // namespace

int32_t fGeraCodigo(const QString& vTabela, const QString& vCampo) {
    try {
        return nextCode(vTabela, vCampo);
    } catch (const std::exception& error) {
        Platform::messages().error(QStringLiteral("Erro na função [fGeraCodigo]:  ") +
                                   Platform::textOf(error));
        return 0;
    }
}

QString fTiraMascara(const QString& vTexto) {
    static const QString mask = QStringLiteral(".-/\\,;()");
    QString result;
    result.reserve(vTexto.size());
    for (const QChar c : vTexto) {
        if (!mask.contains(c))
            result.append(c);
    }
    return result;
}
