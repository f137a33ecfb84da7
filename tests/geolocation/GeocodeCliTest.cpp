// integrador-cli geocode as a real process, on a Firebird file and the sandbox geocoder.
#include "GeoFixture.h"
#include "cli/CliProcess.h"

#include "config/Settings.h"

#include <QFile>

namespace {

using Testing::customerRow;

class GeocodeCli : public Testing::GeoTest {
protected:
    GeocodeCli() {
        // Under LeakSanitizer the tool reports what fbclient keeps until the process ends.
        QFile suppressions(folder.file(QStringLiteral("lsan.supp")));
        if (suppressions.open(QIODevice::WriteOnly))
            suppressions.write("leak:libfbclient\n");
        qputenv("LSAN_OPTIONS",
                "print_suppressions=0:suppressions=" + suppressions.fileName().toUtf8());
        // The tool opens the file itself: no connection of this process may hold it.
        database = std::make_unique<Testing::FirebirdDatabase>(
            customerRow(1, "Rua Um", "1", "Centro", "SP") +
            customerRow(2, "Rua Dois", "2", "", "SP") +
            customerRow(3, "Beco Perdido", "3", "Centro", "SP"));
        Settings::write(QStringLiteral("CONEXAO"), QStringLiteral("TIPO"), QStringLiteral("LOCAL"));
        Settings::write(QStringLiteral("CONEXAO"), QStringLiteral("CAMINHO"), database->path());
    }
    ~GeocodeCli() override { qunsetenv("LSAN_OPTIONS"); }

    Testing::CliProcess cli{folder.path()};
};

TEST_F(GeocodeCli, OneLinePerCustomerAndASummary) {
    const Testing::CliResult result = cli.run({"geocode"});
    ASSERT_EQ(result.exitCode, 0) << result.err.constData();
    EXPECT_TRUE(result.err.isEmpty()) << "no progress line when stderr is no terminal";

    const QString first = QStringLiteral("Rua Um,1,Centro,SP");
    const auto point = GeoSandbox::coordinatesFor(first);
    const QString written = Database::Decimal::fromDouble(point.first, 12).toString() + u' ' +
                            Database::Decimal::fromDouble(point.second, 12).toString();
    EXPECT_EQ(QString::fromLocal8Bit(result.out),
              "1 " + written +
                  "\n"
                  "2 falha: Endereço incompleto: rua, bairro ou UF em branco.\n"
                  "3 sem resultado: ZERO_RESULTS\n"
                  "3 cliente(s) sem coordenadas: 1 atualizado(s), 1 sem resultado, 1 com falha.\n");
    EXPECT_EQ(coordinates(1), written);
    EXPECT_EQ(coordinates(3), "null null");
    EXPECT_EQ(addresses(), (QStringList{first, "Beco Perdido,3,Centro,SP"}));
}

TEST_F(GeocodeCli, ARefusedKeyEndsWithGooglesReason) {
    Settings::write(QStringLiteral("GEOLOCALIZACAO"), QStringLiteral("CHAVE"),
                    QStringLiteral("chave-vencida"));
    const Testing::CliResult result = cli.run({"geocode"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.err.contains("REQUEST_DENIED: The provided API key is invalid."))
        << result.err.constData();
    EXPECT_EQ(result.err.count('\n'), 1);
    EXPECT_EQ(sandbox.queries().size(), 1);
    EXPECT_EQ(coordinates(1), "null null");

    EXPECT_EQ(cli.run({"geocode", "extra"}).exitCode, 2);
}

} // namespace
