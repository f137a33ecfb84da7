// corvana-seed-demo takes one path; an option is never taken for a file name.
#include "support/TestFolder.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Each case runs in the same empty folder, where a relative name wrongly taken for a path would
// leave a file.
TEST(SeedDemo, OptionsAreNeverTakenForTheFileToCreate) {
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* says; // on stdout for help, on stderr otherwise
    };
    Testing::TestFolder folder;
    const QString program = qEnvironmentVariable("CORVANA_BIN_DIR") + "/corvana-seed-demo";
    // An unknown option such as "--força" ends with 2 instead of becoming a file name, and so do
    // no path and two paths: "a.fdb" is not made when "b.fdb" follows.
    for (const Case& c :
         {Case{{"--help"}, 0, "uso: corvana-seed-demo"}, Case{{"-h"}, 0, "uso: corvana-seed-demo"},
          Case{{"--força"}, 2, "opção desconhecida: --força"},
          Case{{}, 2, "uso: corvana-seed-demo"},
          Case{{"a.fdb", "b.fdb"}, 2, "uso: corvana-seed-demo"}}) {
        QProcess process;
        process.setWorkingDirectory(folder.path());
        process.start(program, c.arguments);
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), c.exitCode) << c.arguments.join(' ').toStdString();
        // The expected status picks the stream: help is a result, misuse a complaint.
        const QByteArray said =
            c.exitCode == 0 ? process.readAllStandardOutput() : process.readAllStandardError();
        EXPECT_TRUE(said.contains(c.says)) << said.toStdString();
        // Checked after each run, so a stray file fails the case that made it.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList())
            << "no database made";
    }
}

} // namespace
