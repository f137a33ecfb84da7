#include "config/uConfigIni.h"
#include "dialogs/Config.View.h"
#include "support/RecordingMessageService.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using Platform::MessageKind;

namespace {

const QString Sucesso = QStringLiteral("Configurações atualizadas com sucesso!");

class SettingsDialog : public ::testing::Test {
protected:
    // A new dialog, shown (which loads it), as the main window opens it.
    std::unique_ptr<TfrConfig> open() {
        auto dialog = std::make_unique<TfrConfig>();
        dialog->show();
        return dialog;
    }
    static QLineEdit* edit(const TfrConfig& dialog, const char* name) {
        return dialog.findChild<QLineEdit*>(QString::fromLatin1(name));
    }
    static void type(const TfrConfig& dialog, const char* name, const QString& text) {
        edit(dialog, name)->clear();
        QTest::keyClicks(edit(dialog, name), text);
    }
    static void press(const TfrConfig& dialog, const char* name) {
        QTest::mouseClick(dialog.findChild<QPushButton*>(QString::fromLatin1(name)),
                          Qt::LeftButton);
    }
    static QStringList shown(const TfrConfig& dialog) {
        return {edit(dialog, "edtUsuario")->text(), edit(dialog, "edtSenha")->text(),
                edit(dialog, "edtApp")->text()};
    }

    Testing::TestFolder folder;
    Testing::RecordingMessageService messages;
};

TEST_F(SettingsDialog, ShowsTheSavedValuesWithTheSecretsMasked) {
    // A hand-typed file: plain values are read as they are.
    folder.writeConfig("[VIAGEM]\nUSUARIO=joao\nSENHA=s3nh@\nAPP=app-42\n");
    const auto dialog = open();
    EXPECT_EQ(shown(*dialog), (QStringList{"joao", "s3nh@", "app-42"}));
    EXPECT_EQ(edit(*dialog, "edtUsuario")->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(edit(*dialog, "edtSenha")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(edit(*dialog, "edtApp")->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(messages.messages().isEmpty());
}

TEST_F(SettingsDialog, MissingKeysShowEmptyFields) {
    folder.writeConfig("[VIAGEM]\nUSUARIO=joao\n");
    EXPECT_EQ(shown(*open()), (QStringList{"joao", "", ""}));
}

struct SaveCase {
    const char* name;
    QString usuario, senha, app;
};

class Saving : public SettingsDialog, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(Saving, WritesTheThreeKeysExactlyAsTypedInOrderThenThePlainMessage) {
    const SaveCase& c = GetParam();
    const auto dialog = open();
    type(*dialog, "edtUsuario", c.usuario);
    type(*dialog, "edtSenha", c.senha);
    type(*dialog, "edtApp", c.app);
    press(*dialog, "btnSalvar");

    EXPECT_EQ(fConfigINI("VIAGEM", "USUARIO"), c.usuario);
    EXPECT_EQ(fConfigINI("VIAGEM", "SENHA"), c.senha);
    EXPECT_EQ(fConfigINI("VIAGEM", "APP"), c.app);

    const QString file = QString::fromUtf8(folder.readConfig());
    const qsizetype usuario = file.indexOf("USUARIO=");
    const qsizetype senha = file.indexOf("SENHA=");
    const qsizetype app = file.indexOf("APP=");
    EXPECT_TRUE(usuario >= 0 && usuario < senha && senha < app) << file.toStdString();
    if (!c.senha.isEmpty()) {
        EXPECT_FALSE(file.contains(c.senha)) << "the password is stored protected";
    }
    if (!c.app.isEmpty()) {
        EXPECT_FALSE(file.contains(c.app)) << "the app code is stored protected";
    }

    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Plain);
    EXPECT_EQ(messages.messages()[0].text, Sucesso);
    EXPECT_TRUE(dialog->isVisible()) << "the dialog stays open after saving";
}

INSTANTIATE_TEST_SUITE_P(
    Values, Saving,
    ::testing::Values(SaveCase{"typical", "motorista", "s3nh@ forte", "app-9f2c"},
                      SaveCase{"leading_and_trailing_blanks", "  joao ", " senha ", "app "},
                      SaveCase{"all_empty", "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsDialog, SairClosesWithoutSavingAndTheNextOpeningShowsTheSavedValues) {
    folder.writeConfig("[VIAGEM]\nUSUARIO=joao\nSENHA=antiga\nAPP=app-1\n");
    const QByteArray before = folder.readConfig();
    {
        const auto dialog = open();
        type(*dialog, "edtUsuario", "maria");
        type(*dialog, "edtSenha", "nova");
        press(*dialog, "btnSair");
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
    }
    EXPECT_EQ(folder.readConfig(), before);
    EXPECT_EQ(shown(*open()), (QStringList{"joao", "antiga", "app-1"}));
    EXPECT_TRUE(messages.messages().isEmpty());
}

TEST_F(SettingsDialog, EachFailedWriteIsReportedAndTheSuccessMessageStillFollows) {
    QDir(folder.path()).mkdir("config.ini"); // a folder where the file should be
    const auto dialog = open();
    messages.clear(); // the reads on show report the same folder
    type(*dialog, "edtUsuario", "joao");
    press(*dialog, "btnSalvar");

    ASSERT_EQ(messages.messages().size(), 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(messages.messages()[i].kind, MessageKind::Warning);
        EXPECT_TRUE(messages.messages()[i].text.startsWith("Erro na função [GravaINI]:  "));
    }
    EXPECT_EQ(messages.messages()[3].kind, MessageKind::Plain);
    EXPECT_EQ(messages.messages()[3].text, Sucesso);
}

} // namespace
