/*
 * Checks three things the program asks of its environment: whether a route table means the machine
 * is connected, how FVerificaInternet passes that answer on, and how EmulatedIE keeps a number per
 * program in the current user's registry file. The route cases are pure text in, yes or no out.
 * The other two change state of the whole process, an installed connectivity check and
 * XDG_CONFIG_HOME, so their fixtures undo it in the destructor and every test starts from a known
 * state.
 */
#include "platform/Connectivity.h"
#include "platform/ExecutablePath.h"
#include "platform/Failure.h"
#include "platform/UserRegistry.h"
#include "shell/Generico.controller.lib.h"
#include "support/RecordingMessageService.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using Platform::Connectivity;
using Platform::UserRegistry;

namespace {

// ---- the connected-state decision ------------------------------------------------------------

const char* const Ipv4Header =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// `ipv4` holds only the rows, as the test puts the header line before them; `ipv6` is the whole
// text, since the kernel's IPv6 table has no header. `running` names the interfaces that work.
struct RouteCase {
    const char* name;
    const char* ipv4;
    const char* ipv6;
    QSet<QString> running;
    bool online;
};

class RouteDecision : public ::testing::TestWithParam<RouteCase> {};

TEST_P(RouteDecision, OnlyARouteOffTheMachineThroughAWorkingInterfaceCounts) {
    const RouteCase& c = GetParam();
    // With no rows the IPv4 text is the header alone, which must not count as a route.
    EXPECT_EQ(Connectivity::hasUsableRoute(QByteArray(Ipv4Header) + c.ipv4, c.ipv6, c.running),
              c.online);
}

const QSet<QString> Eth0 = {QStringLiteral("eth0")};

// The fourth IPv4 column holds the kernel's route flags in hexadecimal: 1 is up, 2 is through a
// gateway, 200 is reject. So 0003 counts, 0002 is not up, and 0201 is up but rejects. A local
// route with 0001 counts without any gateway. interface_down repeats the default_route row with an
// empty set, so only the interface makes the difference. In the last case lo is running, but
// 00200200 has the reject bit and lacks the up bit.
INSTANTIATE_TEST_SUITE_P(
    Cases, RouteDecision,
    ::testing::Values(
        RouteCase{"default_route", "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n",
                  "", Eth0, true},
        RouteCase{"local_network_only",
                  "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n", "", Eth0, true},
        RouteCase{"interface_down",
                  "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n",
                  "",
                  {},
                  false},
        RouteCase{"loopback_only",
                  "lo\t0000007F\t00000000\t0001\t0\t0\t0\t000000FF\t0\t0\t0\n",
                  "",
                  {QStringLiteral("lo")},
                  false},
        RouteCase{"route_not_up", "eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n",
                  "", Eth0, false},
        RouteCase{"reject_route", "eth0\t00000000\t00000000\t0201\t0\t0\t0\t00000000\t0\t0\t0\n",
                  "", Eth0, false},
        RouteCase{"no_routes", "", "", Eth0, false},
        RouteCase{"ipv6_default_route", "",
                  "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
                  "fd000000000000000000000000000001 00000400 00000002 00000000 00000003 eth0\n",
                  Eth0, true},
        // Every IPv6 interface has these by itself, cable or not.
        RouteCase{"ipv6_link_local_and_multicast_only", "",
                  "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 "
                  "00000000000000000000000000000000 00000100 00000002 00000000 00000001 eth0\n"
                  "ff000000000000000000000000000000 08 00000000000000000000000000000000 00 "
                  "00000000000000000000000000000000 00000100 00000003 00000000 00000001 eth0\n",
                  Eth0, false},
        RouteCase{"ipv6_unreachable_on_loopback",
                  "",
                  "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
                  "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200 lo\n",
                  {QStringLiteral("lo")},
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- FVerificaInternet ----------------------------------------------------------------------

class OnlineCheck : public ::testing::Test {
protected:
    // The installed check is static, so an empty function takes the test's answer out again.
    ~OnlineCheck() override { Connectivity::install({}); }
    Testing::RecordingMessageService messages;
};

TEST_F(OnlineCheck, ReportsTheSystemAnswerSilently) {
    for (const bool online : {true, false}) {
        // Captured by value, as the function is kept after this statement.
        Connectivity::install([online] { return online; });
        EXPECT_EQ(TLib().FVerificaInternet(), online);
    }
    EXPECT_TRUE(messages.messages().isEmpty());
}

TEST_F(OnlineCheck, AFailureIsShownInAPlainBoxAndCountsAsOffline) {
    // The return type is written out because a lambda that only throws would otherwise be deduced
    // as void.
    Connectivity::install([]() -> bool { throw Platform::Failure("rotas ilegíveis"); });
    EXPECT_FALSE(TLib().FVerificaInternet());
    // Fatal on purpose: the lines below index the first message. The exception must end inside
    // FVerificaInternet, leaving one box and the answer false.
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].kind, Platform::MessageKind::Plain);
    EXPECT_EQ(messages.messages()[0].text,
              QStringLiteral("Erro na função [fVerificaInternet]:  rotas ilegíveis"));
}

// ---- the per-user registry and EmulatedIE ---------------------------------------------------

// Points the current user's configuration folder at a fresh folder for one test.
class UserFolder : public ::testing::Test {
protected:
    // The old value is saved before the variable is overwritten. m_dir is declared first, so the
    // folder already exists when the body uses its path.
    UserFolder() : m_saved(qgetenv("XDG_CONFIG_HOME")) {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()));
    }
    ~UserFolder() override { qputenv("XDG_CONFIG_HOME", m_saved); }

    QString storePath() const { return m_dir.filePath("IntegradorCorvana/registro.json"); }
    // Asked for at each use, after the variable has been redirected, instead of being held by the
    // fixture.
    UserRegistry registry() const { return UserRegistry::currentUser(); }
    // EmulatedIE files its number under the running program's file name, so the expected value
    // name is taken from the same source.
    static QString ours() { return Platform::executableFileName(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_saved;
};

TEST_F(UserFolder, EmulatedIECreatesTheKeyAndValueWhenAbsent) {
    // Proves the start is empty; the filePath check below then proves that the redirected folder
    // is the one in use.
    ASSERT_FALSE(QFile::exists(storePath()));
    TLib().EmulatedIE(11900);
    EXPECT_EQ(registry().filePath(), storePath());
    EXPECT_EQ(registry().readDword(TLib::ChaveEmulacao, ours()), 11900u);
    EXPECT_EQ(registry().valueNames(TLib::ChaveEmulacao), QStringList{ours()});
}

TEST_F(UserFolder, EmulatedIEReplacesAnEarlierValue) {
    TLib().EmulatedIE(11001);
    TLib().EmulatedIE(11900);
    EXPECT_EQ(registry().readDword(TLib::ChaveEmulacao, ours()), 11900u);
    // The second call must overwrite the value, not add another beside it.
    EXPECT_EQ(registry().valueNames(TLib::ChaveEmulacao).size(), 1);
}

TEST_F(UserFolder, EmulatedIEZeroDeletesOnlyOurValue) {
    // Two neighbours, each differing from our value in one respect: another program under the same
    // key, and our name under another key. Deleting by key alone or by name alone would lose one
    // of them.
    registry().writeDword(TLib::ChaveEmulacao, "outro.exe", 11000);
    registry().writeDword("Software\\Outro", ours(), 7);
    TLib().EmulatedIE(11900);
    TLib().EmulatedIE(0);
    // nullopt means that the value is absent, which is not the same as a stored 0.
    EXPECT_EQ(registry().readDword(TLib::ChaveEmulacao, ours()), std::nullopt);
    EXPECT_EQ(registry().readDword(TLib::ChaveEmulacao, "outro.exe"), 11000u);
    EXPECT_EQ(registry().readDword("Software\\Outro", ours()), 7u);
}

TEST_F(UserFolder, EmulatedIEIgnoresADamagedStoreAndLeavesItAlone) {
    TLib().EmulatedIE(11900); // creates the folder
    QFile file(storePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{ não é json");
    file.close();
    Testing::RecordingMessageService messages;

    // Both ways are tried, storing and deleting, since each would have to rewrite the file.
    TLib().EmulatedIE(11900);
    TLib().EmulatedIE(0);

    EXPECT_TRUE(messages.messages().isEmpty());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("{ não é json")) << "other programs' values may be in it";
    // Read directly, the damaged store does throw; EmulatedIE is what keeps that failure from its
    // caller.
    EXPECT_THROW(registry().readDword(TLib::ChaveEmulacao, ours()), Platform::Failure);
}

TEST_F(UserFolder, NamesAreComparedWithoutRegardToCase) {
    registry().writeDword(TLib::ChaveEmulacao, "Programa.EXE", 1);
    // Key and value name both differ only in case from the first write, so this replaces 1 by 2.
    // The spelling first used stays, as valueNames shows.
    registry().writeDword(TLib::ChaveEmulacao.toUpper(), "programa.exe", 2);
    EXPECT_EQ(registry().readDword(TLib::ChaveEmulacao.toLower(), "PROGRAMA.exe"), 2u);
    EXPECT_EQ(registry().valueNames(TLib::ChaveEmulacao), QStringList{"Programa.EXE"});
    registry().deleteValue(TLib::ChaveEmulacao, "PROGRAMA.EXE");
    EXPECT_TRUE(registry().valueNames(TLib::ChaveEmulacao).isEmpty());
}

TEST_F(UserFolder, DwordKeepsAll32Bits) {
    // An Integer passed in is stored as the DWORD with the same bits.
    TLib().EmulatedIE(-1);
    // -1 has all 32 bits set, which read back as unsigned is 0xFFFFFFFF. Only 0 deletes, so a
    // negative number is stored like any other.
    EXPECT_EQ(registry().readDword(TLib::ChaveEmulacao, ours()), 0xFFFFFFFFu);
}

} // namespace
