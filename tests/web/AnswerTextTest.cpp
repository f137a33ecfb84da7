#include "WebTest.h"

#include "web/AnswerText.h"

using LocalHttp::Answer;

namespace {

struct CharsetCase {
    const char* name;
    const char* contentType;
    QByteArray body;
    QString text;
};

class AnswerCharset : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(AnswerCharset, ReadsTheBodyByTheDeclaredCharsetOrByItsBytes) {
    EXPECT_EQ(Web::answerText(GetParam().body, GetParam().contentType), GetParam().text);
}

// "Ação – ok" in each form; 0x96 is the en dash of Windows-1252.
const QString Accented = QStringLiteral("A\u00e7\u00e3o \u2013 ok");
const QByteArray Utf8 = QByteArrayLiteral("A\xc3\xa7\xc3\xa3o \xe2\x80\x93 ok");
const QByteArray Ansi = QByteArrayLiteral("A\xe7\xe3o \x96 ok");

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, AnswerCharset, ::testing::Values(
    CharsetCase{"declared_utf8",          "application/json; charset=utf-8",   Utf8, Accented},
    CharsetCase{"declared_quoted_upper",  "text/plain;Charset=\"UTF-8\"",      Utf8, Accented},
    CharsetCase{"declared_windows_1252",  "text/html; charset=windows-1252",   Ansi, Accented},
    CharsetCase{"declared_iso_8859_1",    "text/html; charset=ISO-8859-1",     Ansi, Accented},
    CharsetCase{"declared_latin_but_utf8","text/plain; charset=iso-8859-1",    QByteArrayLiteral("\xc3\xa7"), QStringLiteral("\u00c3\u00a7")},
    CharsetCase{"declared_utf16le",       "text/plain; charset=utf-16le",      QByteArray("A\0\xe7\0", 4), QStringLiteral("A\u00e7")},
    CharsetCase{"none_valid_utf8",        "application/json",                  Utf8, Accented},
    CharsetCase{"none_not_utf8",          "application/json",                  Ansi, Accented},
    CharsetCase{"no_content_type",        "",                                  Ansi, Accented},
    CharsetCase{"unknown_charset",        "text/plain; charset=x-desconhecido", Ansi, Accented},
    CharsetCase{"undefined_1252_bytes",   "",                                  QByteArrayLiteral("\x81\x8d"), QStringLiteral("\u0081\u008d")}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

using AnswerText = Testing::WebTest;

TEST_F(AnswerText, TheServersContentTypeDecidesHowTheBodyIsRead) {
    server.on("GET", "/ansi", [](const LocalHttp::Request&) {
        return Answer::text(200, Ansi.toStdString(), "text/plain; charset=ISO-8859-1");
    });
    server.on("GET", "/utf8", [](const LocalHttp::Request&) {
        return Answer::text(200, Utf8.toStdString(), "application/json");
    });
    EXPECT_EQ(transport(std::string(), QStringLiteral("ansi"))->fGet(), Accented);
    EXPECT_EQ(transport(std::string(), QStringLiteral("utf8"))->fGet(), Accented);
}

} // namespace
