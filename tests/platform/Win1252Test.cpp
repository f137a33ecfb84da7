/*
 * Checks that Windows-1252 decoding accepts any byte and can be undone exactly, and that encoding
 * refuses a character outside the code page instead of replacing it.
 */
#include "platform/Win1252.h"
#include "platform/Failure.h"

#include <gtest/gtest.h>

using namespace Platform;

TEST(Win1252, EveryByteSurvivesDecodeThenEncode) {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    // Bytes the code page leaves undefined, such as \x81, need a character of their own too, or
    // they could not be restored.
    const QString text = Win1252::decode(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(Win1252::encode(text), all);
}

TEST(Win1252, MapsTheWindowsRangeAndLatin1) {
    const QString text = Win1252::decode(QByteArray("\x80\x8A\x9C\x9F\xC7\xE3\xE9\xFC", 8));
    EXPECT_EQ(text, QStringLiteral("€ŠœŸÇãéü"));
    EXPECT_EQ(Win1252::encode(QStringLiteral("Conceição € — “ok”")),
              QByteArray("Concei\xE7\xE3o \x80 \x97 \x93ok\x94"));
}

TEST(Win1252, RefusesCharactersItHasNot) {
    EXPECT_TRUE(Win1252::canEncode(QStringLiteral("Açúcar €")));
    // U+0080 is refused because byte \x80 already means the euro sign.
    for (const QString& text :
         {QStringLiteral("Ωmega"), QStringLiteral("x😀"), QStringLiteral("\u0080")}) {
        EXPECT_FALSE(Win1252::canEncode(text)) << text.toStdString();
        EXPECT_THROW(Win1252::encode(text), Failure) << text.toStdString();
    }
    try {
        Win1252::encode(QStringLiteral("ab😀"));
        FAIL();
    } catch (const Failure& failure) {
        EXPECT_TRUE(failure.text().contains(QStringLiteral("😀"))) << failure.text().toStdString();
    }
}
