// The command line against scripts and databases that go wrong: scripts that
// would run away, SQL that tries to change its database, and SQLite files
// that are corrupt, locked or gone. Each ends with a message and its exit
// status, leaves no output behind and the database as it was.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "shell.h"

using namespace std::chrono;

namespace {

const std::string Src = QUILLET_SOURCE_DIR;
const std::string ShopDb = std::string(QUILLET_BINARY_DIR) + "/examples/shop.db";

TShellRun RunCli(const std::string& Args)
{
    return RunShell(std::string(QUILLET_CLI) + " " + Args);
}

std::string Write(const QTemporaryDir& Dir, const std::string& Name, const std::string& Text)
{
    const std::string Path = Dir.filePath(QString::fromStdString(Name)).toStdString();
    std::ofstream(Path, std::ios::binary) << Text;
    return Path;
}

QByteArray Checksum(const std::string& Path)
{
    QFile F(QString::fromStdString(Path));
    if (!F.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(F.readAll(), QCryptographicHash::Sha256).toHex();
}

// A copy of the sample shop that a test may try to harm.
std::string ShopCopy(const QTemporaryDir& Dir)
{
    const std::string Path = Dir.filePath("shop.db").toStdString();
    QFile::copy(QString::fromStdString(ShopDb), QString::fromStdString(Path));
    return Path;
}

} // namespace

// Scripts built to exhaust the machine end with a bounded message, or run in
// bounded memory; a NUL byte is told as a notice, and the run goes on with
// the text before it.
TEST(Faults, RunawayScriptsEndWithAMessage)
{
    QTemporaryDir Dir;
    // 250 nested evaluations around 1 MB of blanks: each level used to copy
    // the rest of the text and quote all of it in its message (250 MB).
    std::string Nested;
    for (int i = 0; i < 250; ++i) Nested += "\\EVAL{";
    Nested += std::string(1000000, ' ') + "1+";
    for (int i = 0; i < 250; ++i) Nested += "}";
    const TShellRun N = RunCli(Write(Dir, "nest.qrs", Nested) + " --metrics fixed");
    EXPECT_EQ(N.Status, 3);
    EXPECT_LT(N.Err.size(), 200000u) << "messages quote a bounded excerpt";
    EXPECT_NE(N.Err.find("TReportCalc.Func"), std::string::npos) << N.Err.substr(0, 500);

    // A loop without end that prints: the page limit ends it.
    std::string Pages;
    for (int i = 0; i < 10; ++i) Pages += "page \\NewPage ";
    const std::string Pdf = Dir.filePath("pages.pdf").toStdString();
    const TShellRun P = RunCli(Write(Dir, "pages.qrs", Pages) + " --metrics fixed --max-pages 3 --pdf " + Pdf);
    EXPECT_EQ(P.Status, 3) << P.Err;
    EXPECT_NE(P.Err.find("past its limit of 3 pages"), std::string::npos) << P.Err;
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Pdf)));
    EXPECT_EQ(RunCli(Write(Dir, "pages.qrs", Pages) + " --metrics fixed --max-pages 11").Status, 0);

    // Line 2 holds "def" and then the NUL: it is the 4th character there,
    // and the 9th byte of the text with its lines ended by CR LF.
    const TShellRun Z = RunCli(Write(Dir, "nul.qrs", std::string("abc\ndef\0ghi\n", 12)) + " --metrics fixed --dump-images");
    EXPECT_EQ(Z.Status, 0) << Z.Err;
    EXPECT_NE(Z.Err.find("NUL byte at line 2, character 4 (byte 9)"), std::string::npos) << Z.Err;
    EXPECT_NE(Z.Out.find("abc def"), std::string::npos) << Z.Out;
    EXPECT_EQ(Z.Out.find("ghi"), std::string::npos) << Z.Out;
}

// A page image is measured before it is made: a sheet of 3 x 3 metres at
// 300 % would take 4.5 GB. The limit can be raised or lowered.
TEST(Faults, PageImagesAreBoundedBeforeTheyAreAllocated)
{
    QTemporaryDir Dir;
    const std::string Png = Dir.filePath("png").toStdString();
    const TShellRun Big = RunCli(Write(Dir, "big.qrs", "\\Page{\\PSize 3000 3000} x") + " --png " + Png + " --scale 300");
    EXPECT_NE(Big.Status, 0);
    EXPECT_NE(Big.Err.find("pixels a page image may have"), std::string::npos) << Big.Err;
    EXPECT_LT(Big.Seconds, 20);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Png + "/page-1.png")));

    const std::string Hello = Src + "/examples/hello.qrs --png " + Png + " --scale 10 --page 1";
    EXPECT_NE(RunCli(Hello + " --max-page-pixels 1000").Status, 0);
    EXPECT_EQ(RunCli(Hello + " --max-page-pixels 100000").Status, 0);
    EXPECT_EQ(RunCli(Hello + " --max-page-pixels 0").Status, 1);
}

// SQL that tries to change the database or to reach another file is refused,
// and the file stays byte for byte as it was.
TEST(Faults, SqliteRefusesWhatWouldChangeOrLeaveTheDatabase)
{
    QTemporaryDir Dir;
    const std::string Db = ShopCopy(Dir);
    const std::string Other = ShopCopy(Dir) + "-other";
    QFile::copy(QString::fromStdString(Db), QString::fromStdString(Other));
    const QByteArray Before = Checksum(Db);
    const QByteArray OtherBefore = Checksum(Other);
    const std::string Attempts[] = {
        "attach database '" + Other + "' as o",
        "pragma user_version = 7",
        "pragma journal_mode = wal",
        "select 1; delete from order_lines",
        "delete from order_lines",
        "create temp table t(x)",
        "with d as (select 1) delete from customers where id in (select * from d)",
    };
    for (const std::string& Sql : Attempts) {
        const std::string Script = "\\Query q {" + Sql + " into a} \\For q {\\%a}\n";
        const TShellRun R = RunCli(Write(Dir, "w.qrs", Script) + " --db " + Db + " --metrics fixed --dump-images");
        EXPECT_EQ(R.Status, 3) << Sql << "\n" << R.Err;
        EXPECT_NE(R.Err.find("Database"), std::string::npos) << Sql << "\n" << R.Err;
    }
    EXPECT_EQ(Checksum(Db), Before);
    EXPECT_EQ(Checksum(Other), OtherBefore);
    // A value over 16 MiB is refused before anybody stores it (SQLite's
    // printf makes NULL instead), and the failed step is an error, not the
    // end of the rows.
    const TShellRun Huge = RunCli(Write(Dir, "h.qrs", "\\Query q {select length(zeroblob(20000000)) into a} \\For q {\\%a}\n") +
                                " --db " + Db + " --metrics fixed --dump-images");
    EXPECT_EQ(Huge.Status, 3) << Huge.Err;
    EXPECT_NE(Huge.Err.find("too big"), std::string::npos) << Huge.Err;
    // Reading still works.
    const TShellRun Ok = RunCli(Write(Dir, "r.qrs", "\\Query q {select count(*) from orders into a} \\For q {\\%a}\n") +
                              " --db " + Db + " --metrics fixed --dump-images");
    EXPECT_EQ(Ok.Status, 0) << Ok.Err;
}

// A corrupt, locked or missing SQLite file: a message that says so, status
// 3, and no PDF.
TEST(Faults, SqliteFileFaults)
{
    QTemporaryDir Dir;
    const std::string Script = Write(Dir, "r.qrs", "\\Query q {select name from customers into a} \\For q {\\%a}\n");
    const std::string Pdf = Dir.filePath("out.pdf").toStdString();

    const std::string Corrupt = ShopCopy(Dir);
    {
        // The header stays; the pages after it become noise.
        std::fstream F(Corrupt, std::ios::in | std::ios::out | std::ios::binary);
        F.seekp(100);
        const std::string Noise(8000, '\x5a');
        F.write(Noise.data(), static_cast<std::streamsize>(Noise.size()));
    }
    const std::string Locked = Dir.filePath("locked.db").toStdString();
    QFile::copy(QString::fromStdString(ShopDb), QString::fromStdString(Locked));
    const std::string Gone = Dir.filePath("gone.db").toStdString();

    // Another process holds the file locked for writing; the driver waits 5
    // seconds for it, then gives up.
    std::FILE* Holder = popen(("sqlite3 " + Locked + " >/dev/null 2>&1").c_str(), "w");
    ASSERT_NE(Holder, nullptr);
    // The shell holds the lock while it waits for more of its input.
    std::fputs("begin exclusive;\ndelete from order_lines;\n", Holder);
    std::fflush(Holder);
    std::this_thread::sleep_for(milliseconds(500));

    struct TCase { std::string Db; const char* Said; };
    const TCase Cases[] = {
        {Corrupt, "malformed"},
        {Locked, "locked"},
        {Gone, "not found"},
    };
    for (const TCase& C : Cases) {
        const TShellRun R = RunCli(Script + " --db " + C.Db + " --metrics fixed --pdf " + Pdf);
        EXPECT_EQ(R.Status, 3) << C.Db << "\n" << R.Err;
        EXPECT_NE(R.Err.find(C.Said), std::string::npos) << C.Db << "\n" << R.Err;
        EXPECT_FALSE(QFile::exists(QString::fromStdString(Pdf))) << C.Db;
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Gone))) << "a missing file is never created";
    std::fputs("rollback;\n", Holder);
    pclose(Holder);
}

// A statement that runs past --statement-timeout is cancelled with a message
// of its own; SIGTERM ends a run inside a long statement at once.
TEST(Faults, LongStatementsAreCancelled)
{
    QTemporaryDir Dir;
    // Counting to two billion takes SQLite minutes.
    const std::string Script = Write(Dir, "long.qrs",
                                     "\\Query q {with recursive c(x) as (select 1 union all select x + 1 from c "
                                     "where x < 2000000000) select count(*) from c into a} \\For q {\\%a}\n");
    const std::string Pdf = Dir.filePath("out.pdf").toStdString();
    const TShellRun T = RunCli(Script + " --db " + ShopDb + " --metrics fixed --statement-timeout 1 --pdf " + Pdf);
    EXPECT_EQ(T.Status, 3) << T.Err;
    EXPECT_NE(T.Err.find("statement timeout of 1 s"), std::string::npos) << T.Err;
    EXPECT_LT(T.Seconds, 15);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Pdf)));

    const TShellRun S = RunShell("timeout --preserve-status -s TERM 1 " + std::string(QUILLET_CLI) + " " + Script + " --db " + ShopDb +
                               " --metrics fixed --pdf " + Pdf);
    EXPECT_EQ(S.Status, 143) << S.Err;
    EXPECT_LT(S.Seconds, 10);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Pdf)));
}
