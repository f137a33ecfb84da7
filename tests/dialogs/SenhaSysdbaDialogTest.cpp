// The dialog that asks for the SYSDBA password a Firebird server refused.
#include "dialogs/uFrSenhaSysdba.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

const QString Caminho = QStringLiteral("srv01/3050:/dados/corvana.fdb");
const QString Motivo = QStringLiteral("Your user name and password are not defined.");

TEST(SenhaSysdbaDialog, NamesTheServerAndGivesBackOnlyAPasswordTypedAndConfirmed) {
    TfrSenhaSysdba dialog(Caminho, Motivo);
    dialog.show();
    auto* senha = dialog.findChild<QLineEdit*>(QStringLiteral("edtSenha"));
    auto* conectar = dialog.findChild<QPushButton*>(QStringLiteral("btnConectar"));
    auto* cancelar = dialog.findChild<QPushButton*>(QStringLiteral("btnCancel"));
    ASSERT_TRUE(senha && conectar && cancelar);
    EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("lblServidor"))->text().contains(Caminho));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("lblMotivo"))->text(), Motivo);
    EXPECT_EQ(senha->echoMode(), QLineEdit::Password);

    // Nothing typed: nothing to try.
    EXPECT_FALSE(conectar->isEnabled());
    QTest::keyClicks(senha, QStringLiteral("s3nh@ nova"));
    EXPECT_TRUE(conectar->isEnabled());
    QTest::mouseClick(conectar, Qt::LeftButton);
    EXPECT_EQ(dialog.fSenha(), std::optional<QString>(QStringLiteral("s3nh@ nova")));

    // Cancelled, whatever was typed: no password.
    TfrSenhaSysdba cancelled(Caminho, QString());
    cancelled.show();
    QTest::keyClicks(cancelled.findChild<QLineEdit*>(QStringLiteral("edtSenha")),
                     QStringLiteral("x"));
    QTest::keyClick(&cancelled, Qt::Key_Escape);
    EXPECT_EQ(cancelled.fSenha(), std::nullopt);
    EXPECT_FALSE(cancelled.findChild<QLabel*>(QStringLiteral("lblMotivo"))->isVisibleTo(&cancelled));
}

} // namespace
