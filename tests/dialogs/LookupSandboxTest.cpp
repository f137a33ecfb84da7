#include "LookupSandbox.h"

#include "config/Settings.h"
#include "database/uDmConexao.h"
#include "dialogs/uFrConfigConexao.h"
#include "httpserver/LocalServer.h"
#include "platform/ExecutablePath.h"
#include "support/RecordingMessageService.h"
#include "support/TestFolder.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The setup dialog's lookup against the sandbox, as the demo uses it.
TEST(LookupSandbox, TheDialogFindsTheCompanysPathOnlyWithTheRightCredentials) {
    struct Case {
        const char* cnpj;
        const char* password;
        const char* path; // nullptr: "Erro no JSON"
    };
    const Case cases[] = {
        {"12.345.678/0001-90", "abcdefghijk", R"(\\SRV\C:\DADOS\BASE.FDB)"},
        {"12345678000190", "abcdefghijk", R"(\\SRV\C:\DADOS\BASE.FDB)"},
        {"98.765.432/0001-10", "abcdefghijk", "SRV2:D:\\CORVANA.FDB"},
        {"11.111.111/0001-11", "abcdefghijk", nullptr}, // no such company
        {"12.345.678/0001-90", "abcdefghijX", nullptr}, // wrong password
    };
    const LookupSandbox sandbox(
        {QStringLiteral("abcdefghijk"),
         {{QStringLiteral("12.345.678/0001-90"), QStringLiteral(R"(\\SRV\C:\DADOS\BASE.FDB)")},
          {QStringLiteral("98765432000110"), QStringLiteral("SRV2:D:\\CORVANA.FDB")}}});
    LocalHttp::Server server;
    sandbox.serve(server);

    Testing::TestFolder folder;
    Platform::setExecutableDirectoryForTests(folder.path());
    Testing::RecordingMessageService messages;
    TDmConexao dm;
    DmConexao = &dm;
    Settings::write(QStringLiteral("EMPRESA"), QStringLiteral("URL_CONEXAO"),
                    QString::fromStdString(server.baseUrl()));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cnpj) + " " + c.password);
        Settings::write(QStringLiteral("EMPRESA"), QStringLiteral("CNPJ"), QLatin1String(c.cnpj));
        Settings::write(QStringLiteral("EMPRESA"), QStringLiteral("SENHA_CONEXAO"),
                        QLatin1String(c.password));
        messages.clear();
        TfrConfigConexao dialog;
        dialog.show();
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("btnBuscaConexao")),
                          Qt::LeftButton);
        const QString caminho = dialog.findChild<QLineEdit*>(QStringLiteral("edtCaminho"))->text();
        if (c.path) {
            EXPECT_EQ(caminho, QString::fromUtf8(c.path));
            EXPECT_TRUE(messages.texts().isEmpty());
        } else {
            EXPECT_TRUE(caminho.isEmpty());
            EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Erro no JSON")});
        }
    }
    DmConexao = nullptr;
    Platform::setExecutableDirectoryForTests(QString());
}

TEST(LookupSandbox, ReadsTheMapFileOrSaysWhichLineIsWrong) {
    Testing::TestFolder folder;
    const QString file = folder.file(QStringLiteral("mapa.txt"));
    const auto write = [&](const QByteArray& text) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
    };

    write("# empresas da demonstração\n\n12.345.678/0001-90 = \\\\SRV\\C:\\DADOS\\BASE.FDB\n"
          "98765432000110=/srv/corvana/demo.fdb\n");
    const QMap<QString, QString> expected{
        {QStringLiteral("12.345.678/0001-90"), QStringLiteral(R"(\\SRV\C:\DADOS\BASE.FDB)")},
        {QStringLiteral("98765432000110"), QStringLiteral("/srv/corvana/demo.fdb")}};
    EXPECT_EQ(LookupSandbox::readMap(file), expected);

    write("12345678000190=/a.fdb\nsem sinal de igual\n");
    try {
        LookupSandbox::readMap(file);
        FAIL() << "a line without '=' must be refused";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("linha 2"), std::string::npos) << error.what();
    }
    EXPECT_THROW(LookupSandbox::readMap(folder.file(QStringLiteral("falta.txt"))),
                 std::runtime_error);
}

} // namespace
