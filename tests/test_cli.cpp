// The quillet command as a user meets it: exit codes, dumps, and the pages it
// writes as PDF and PNG.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "genutils.h"
#include "shell.h"

using namespace quillet;

namespace {

const std::string Src = QUILLET_SOURCE_DIR;

TShellRun RunCli(const std::string& Args)
{
    return RunShell(std::string(QUILLET_CLI) + " " + Args);
}

int PdfPages(const std::string& Pdf)
{
    TShellRun R = RunShell("pdfinfo '" + Pdf + "'");
    const size_t At = R.Out.find("Pages:");
    return At == std::string::npos ? -1 : std::atoi(R.Out.c_str() + At + 6);
}

// pdftotext of the whole file, pages separated by form feeds.
std::string PdfText(const std::string& Pdf)
{
    return RunShell("pdftotext -layout '" + Pdf + "' -").Out;
}

// A script of Pages pages whose page N reads "page N".
std::string WriteNumberedScript(const QTemporaryDir& Dir, int Pages)
{
    const std::string Path = Dir.filePath("numbered.qrs").toStdString();
    std::ofstream F(Path);
    for (int P = 1; P <= Pages; ++P) F << (P > 1 ? "\\NewPage " : "") << "page " << P << "\n";
    return Path;
}

} // namespace

TEST(Cli, HelpAndVersionExitCleanly)
{
    TShellRun H = RunCli("--help");
    EXPECT_EQ(H.Status, 0);
    EXPECT_NE(H.Out.find("Usage: quillet SCRIPT"), std::string::npos);
    TShellRun V = RunCli("--version");
    EXPECT_EQ(V.Status, 0);
    EXPECT_EQ(V.Out.rfind("quillet ", 0), 0u);
}

// The example report with fixed metrics at 254 dpi (10 px a millimetre), as
// the golden file shows it: page 1 with its header, footer and body, the
// explicit break, page 2 with the restated body font.
TEST(Cli, DumpsTheExampleReport)
{
    auto R = RunCli(Src + "/examples/hello.qrs --metrics fixed --dpi 254 --dump-images");
    EXPECT_EQ(R.Status, 0);
    EXPECT_EQ(R.Out, ReadFile(Src + "/tests/golden/hello_fixed_254.txt"));
}

// Arguments or a file the command cannot use end it with status 1 and a
// message, and write nothing.
TEST(Cli, ExitStatus)
{
    auto Bad = RunCli(Src + "/tests/golden/no-such-file.qrs --dump-images");
    EXPECT_EQ(Bad.Status, 1);
    EXPECT_NE(Bad.Err.find("no-such-file.qrs"), std::string::npos);

    EXPECT_EQ(RunCli(Src + "/examples/hello.qrs --metrics pretty").Status, 1);
    // Outside the printer's resolutions: refused, not a crash.
    for (const char* Dpi : {"0", "71", "4801"})
        EXPECT_EQ(RunCli(Src + "/examples/hello.qrs --dpi " + Dpi).Status, 1) << Dpi;
    EXPECT_EQ(RunCli(Src + "/examples/hello.qrs --odd --even").Status, 1);
    EXPECT_EQ(RunCli("--dump-tree").Status, 1);

    QTemporaryDir Dir;
    const std::string Pdf = Dir.filePath("bad.pdf").toStdString();
    auto Range = RunCli(Src + "/examples/hello.qrs --pages 1,x --pdf " + Pdf);
    EXPECT_EQ(Range.Status, 1);
    EXPECT_NE(Range.Err.find("Number expected"), std::string::npos) << Range.Err;
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Pdf)));

    // No printer queue here: a clear failure, not a silent success.
    auto Queue = RunCli(Src + "/examples/hello.qrs --printer no-such-queue");
    EXPECT_EQ(Queue.Status, 2);
    EXPECT_NE(Queue.Err.find("no-such-queue"), std::string::npos) << Queue.Err;
}

// The page selection reaches the PDF: the pages printed, in order, each once.
// Page N of the script prints "page N", so the text shows which pages came out.
TEST(Cli, PdfHoldsTheSelectedPagesInOrder)
{
    QTemporaryDir Dir;
    const std::string Script = WriteNumberedScript(Dir, 5);
    struct Case { const char* Args; std::vector<int> Pages; };
    const Case Cases[] = {
        {"", {1, 2, 3, 4, 5}},
        {"--pages '3 1'", {1, 3}},
        {"--pages 2-4 --odd", {3}},
        {"--pages 2-4 --even", {2, 4}},
        {"--even", {2, 4}},
        {"--page 5", {5}},
    };
    for (const Case& C : Cases) {
        const std::string Pdf = Dir.filePath("out.pdf").toStdString();
        auto R = RunCli(Script + " --metrics fixed --pdf " + Pdf + " " + C.Args);
        ASSERT_EQ(R.Status, 0) << C.Args << R.Err;
        EXPECT_EQ(PdfPages(Pdf), static_cast<int>(C.Pages.size())) << C.Args;
        const std::string Text = PdfText(Pdf);
        size_t At = 0;
        for (int P : C.Pages) {
            At = Text.find("page " + std::to_string(P), At);
            EXPECT_NE(At, std::string::npos) << C.Args << ": page " << P;
        }
    }
}

// --title names the PDF; without it the document keeps the engine's name.
TEST(Cli, TitleNamesThePdf)
{
    QTemporaryDir Dir;
    const std::string Pdf = Dir.filePath("t.pdf").toStdString();
    for (const auto& [Args, Title] : {std::pair<std::string, std::string>{"", "Database Report"},
                                      {"--title 'Счета за март'", "Счета за март"}}) {
        auto R = RunCli(Src + "/examples/hello.qrs --pdf " + Pdf + " " + Args);
        ASSERT_EQ(R.Status, 0) << R.Err;
        const std::string Info = RunShell("pdfinfo '" + Pdf + "'").Out;
        const size_t At = Info.find("Title:");
        ASSERT_NE(At, std::string::npos) << Info;
        EXPECT_EQ(CutSpaces(Info.substr(At + 6, Info.find('\n', At) - At - 6)), Title) << Args;
    }
}

// Page numbers past 255 print like any other.
TEST(Cli, SelectivePrintReachesPagesPast255)
{
    QTemporaryDir Dir;
    const std::string Script = WriteNumberedScript(Dir, 300);
    const std::string Pdf = Dir.filePath("tail.pdf").toStdString();
    auto R = RunCli(Script + " --metrics fixed --pages 256-300 --pdf " + Pdf);
    ASSERT_EQ(R.Status, 0) << R.Err;
    EXPECT_EQ(PdfPages(Pdf), 45);
    const std::string Text = PdfText(Pdf);
    EXPECT_NE(Text.find("page 256"), std::string::npos);
    EXPECT_NE(Text.find("page 300"), std::string::npos);
    EXPECT_EQ(Text.find("page 255"), std::string::npos);
}

// One PNG a selected page, the A4 sheet at 96 dpi times the scale, white
// paper with dark text on it.
TEST(Cli, PngPagesAtAScale)
{
    QTemporaryDir Dir;
    auto R = RunCli(Src + "/examples/hello.qrs --png " + Dir.filePath("png").toStdString() + " --scale 50 --page 1");
    ASSERT_EQ(R.Status, 0) << R.Err;
    const QStringList Files = QDir(Dir.filePath("png")).entryList(QDir::Files);
    ASSERT_EQ(Files, QStringList{"page-1.png"});
    QImage Img(Dir.filePath("png/page-1.png"));
    // 210 x 297 mm at 48 dpi.
    EXPECT_NEAR(Img.width(), 397, 1);
    EXPECT_NEAR(Img.height(), 561, 1);
    int Dark = 0;
    for (int Y = 0; Y < Img.height(); ++Y)
        for (int X = 0; X < Img.width(); ++X)
            if (qGray(Img.pixel(X, Y)) < 128) ++Dark;
    EXPECT_GT(Dark, 100);
    EXPECT_EQ(qGray(Img.pixel(5, 5)), 255);
}

// ---------------------------------------------------------------------------
// Databases and external values

namespace {

const std::string ShopDb = std::string(QUILLET_BINARY_DIR) + "/examples/shop.db";

// The printed fragments of an image dump, joined.
std::string PrintedOf(const std::string& Dump)
{
    std::string R;
    const std::string Key = "str: '";
    for (size_t P = Dump.find(Key); P != std::string::npos; P = Dump.find(Key, P)) {
        P += Key.size();
        const size_t E = Dump.find("')\n", P);
        R += Dump.substr(P, E - P);
    }
    return R;
}

std::string WriteText(const QTemporaryDir& Dir, const char* Name, const std::string& Text)
{
    const std::string Path = Dir.filePath(Name).toStdString();
    std::ofstream(Path, std::ios::binary) << Text;
    return Path;
}

} // namespace

TEST(Cli, DatabaseExternalValuesAndPrecision)
{
    QTemporaryDir Dir;
    const std::string Script =
        WriteText(Dir, "r.qrs",
                  "\\Query q { select id from orders where customer_id = :c order by id into id }\n"
                  "\\For q pars = \\Ext cust {\\%id; }\n"
                  "\\Ext company; \\EVAL{2/3}\n");
    const std::string Json = WriteText(Dir, "ext.json", "{\"company\": \"ООО «Инструмент»\", \"CUST\": [\"2\", \"1\"]}");
    const std::string Common = Script + " --db " + ShopDb + " --metrics fixed --dump-images";
    // A name with two values runs the loop twice; names ignore letter case.
    const std::string Expected = "102; 105; 101; ООО «Инструмент»; 0.67";

    TShellRun A = RunCli(Common + " --ext-file " + Json + " --precision 2");
    EXPECT_EQ(A.Status, 0) << A.Err;
    EXPECT_EQ(PrintedOf(A.Out), Expected) << A.Err;

    TShellRun B = RunCli(Common + " --ext cust=2 --ext cust=1 '--ext=company=ООО «Инструмент»' --precision=2");
    EXPECT_EQ(B.Status, 0) << B.Err;
    EXPECT_EQ(PrintedOf(B.Out), Expected) << B.Err;
}

TEST(Cli, BadDataOptionsAreRefused)
{
    QTemporaryDir Dir;
    const std::string Script = WriteText(Dir, "r.qrs", "x\n");
    const struct {
        std::string Args;
        const char* Err;
    } Cases[] = {
        {"--ext novalue", "--ext takes NAME=VALUE"},
        {"--ext =5", "needs a name"},
        {"--ext-file " + WriteText(Dir, "num.json", "{\"n\": 5}"), "a string or a non-empty list of strings"},
        {"--ext-file " + WriteText(Dir, "bad.json", "{\"n\": "), "at offset"},
        {"--ext-file " + Dir.filePath("none.json").toStdString(), "--ext-file"},
        {"--precision 19", "--precision takes"},
        // A PDF has no copies and no sides: without a print job they are refused, not lost.
        {"--copies 2 --pdf x.pdf", "--copies applies to a print job"},
        {"--duplex long", "--duplex applies to a print job"},
        {"--print --duplex both", "--duplex takes long, short or off"},
        {"--print --copies 0", "--copies takes a whole number"},
        // Bytes that are not UTF-8 are refused rather than turned into U+FFFD.
        {"--ext 'n=a\xFF'", "--ext: invalid UTF-8 at byte 4"},
        {"--db 'x\xC3'", "--db: invalid UTF-8 at byte 2"},
    };
    for (const auto& C : Cases) {
        TShellRun R = RunCli(Script + " " + C.Args);
        EXPECT_EQ(R.Status, 1) << C.Args;
        EXPECT_NE(R.Err.find(C.Err), std::string::npos) << C.Args << "\n" << R.Err;
    }
}

TEST(Cli, MissingDatabaseFileIsShownAndNotCreated)
{
    QTemporaryDir Dir;
    const std::string Script = WriteText(Dir, "r.qrs", "before \\Query q { select 1 into x } \\For q {\\%x} after\n");
    const std::string Missing = Dir.filePath("nothing.db").toStdString();
    TShellRun R = RunCli(Script + " --db " + Missing + " --metrics fixed --dump-images");
    EXPECT_EQ(PrintedOf(R.Out), "before ");
    EXPECT_NE(R.Err.find("Database file not found"), std::string::npos) << R.Err;
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Missing)));
}

// Each PDF page takes the sheet its page was laid out on: its size and its
// orientation, so that an A5 report is not drawn in the corner of an A4 sheet.
TEST(Cli, PdfPagesTakeTheSheetOfTheirLayout)
{
    QTemporaryDir Dir;
    struct Case { const char* Script; const char* Size; };
    const Case Cases[] = {
        {"x", "595 x 842"},                                          // A4, the default page
        {"\\Page{\\Orientation landscape} x", "842 x 595"},          // A4 turned
        {"\\Page{\\PSize 210 148} x", "420 x 595"},                  // A5: height, then width
        {"\\Page{\\PSize 100 150} x", "425 x 283"},                  // a sheet of its own, wider than high
        {"\\Page{\\PSize 297 210 \\Orientation landscape} x", "595 x 842"}, // laid out upright, so printed upright
    };
    for (const Case& C : Cases) {
        const std::string Script = Dir.filePath("sheet.qrs").toStdString();
        std::ofstream(Script) << C.Script << "\n";
        const std::string Pdf = Dir.filePath("sheet.pdf").toStdString();
        auto R = RunCli(Script + " --metrics fixed --pdf " + Pdf);
        ASSERT_EQ(R.Status, 0) << C.Script << R.Err;
        const std::string Info = RunShell("pdfinfo '" + Pdf + "'").Out;
        EXPECT_NE(Info.find(std::string("Page size:       ") + C.Size), std::string::npos) << C.Script << "\n" << Info;
    }
}

// The same report makes the same file, byte for byte, when the date is
// fixed: text in several fonts (Latin, CJK, Hebrew, each its own fallback)
// takes its runs and font numbers in the same order in every process, where
// the text layout gives them in an order that changes with each process.
TEST(Cli, SameReportMakesTheSamePdf)
{
    QTemporaryDir Dir;
    const std::string Script = Dir.filePath("fonts.qrs").toStdString();
    std::ofstream(Script) << "Łódź 東京 Müller שלום Счёт 12\n";
    std::string First;
    for (int Run = 0; Run < 4; ++Run) {
        const std::string Pdf = Dir.filePath("out.pdf").toStdString();
        auto R = RunShell("SOURCE_DATE_EPOCH=1700000000 " + std::string(QUILLET_CLI) + " " + Script + " --pdf " + Pdf);
        ASSERT_EQ(R.Status, 0) << R.Err;
        if (Run == 0)
            First = ReadFile(Pdf);
        else
            EXPECT_TRUE(ReadFile(Pdf) == First) << "run " << Run;
    }
}

// A PDF that is the only output is written on a thread of its own while the
// layout goes on; with PNG pages asked for too, it is printed after the run.
// Both must be the same document: the same pages in the same order, each on
// the sheet it was laid out on, with the same text at the same pixels (pages
// rendered back by pdftoppm). The report has two page elements (upright and
// turned), a table with rules, a keep-together box and a picture; the pages
// written beside the layout give their room back as they go.
TEST(Cli, PdfWrittenBesideTheLayoutIsThePdfPrintedAfterIt)
{
    QTemporaryDir Dir;
    const std::string Script = Dir.filePath("mixed.qrs").toStdString();
    {
        std::ofstream F(Script);
        F << "\\Page{\\PageBottom{\\CENTER{Page \\PageNum}}}\n"
             "\\TABLE 20, 40, 30 border 4 {\\TH{\\TR{\\bd\\TD{No}\\TD{Name}\\TD{\\RIGHT{Sum}}\\rm}}\n";
        for (int R = 1; R <= 150; ++R)
            F << "\\TR{\\TD{" << R << "}\\TD{Row " << R << "}\\TD{\\RIGHT{" << R * 7 << ".50}}}\n";
        F << "}\n\\Page{\\Orientation landscape}\n\\Box 80 border 4 {Turned \\it page\\rm}\n"
             "\\Image '" << QUILLET_SOURCE_DIR << "/examples/logo.svg' 30 15\n";
    }
    for (const char* Filter : {"", " --even"}) {
        const std::string Beside = Dir.filePath("beside.pdf").toStdString();
        const std::string After = Dir.filePath("after.pdf").toStdString();
        auto R1 = RunCli(Script + Filter + " --pdf " + Beside);
        ASSERT_EQ(R1.Status, 0) << R1.Err;
        auto R2 = RunCli(Script + Filter + " --pdf " + After + " --png " + Dir.filePath("png").toStdString());
        ASSERT_EQ(R2.Status, 0) << R2.Err;
        const int Pages = PdfPages(After);
        ASSERT_GE(Pages, *Filter ? 2 : 4) << Filter;
        EXPECT_EQ(PdfPages(Beside), Pages) << Filter;
        EXPECT_EQ(PdfText(Beside), PdfText(After)) << Filter;
        // The pages written give their room back, except when the list is dumped.
        EXPECT_EQ(RunCli(Script + Filter + " --pdf " + Beside + " --dump-images").Out,
                  RunCli(Script + " --dump-images").Out);
        const std::string Sizes = "pdfinfo -f 1 -l " + std::to_string(Pages) + " '";
        EXPECT_EQ(RunShell(Sizes + Beside + "' | grep '^Page .* size'").Out, RunShell(Sizes + After + "' | grep '^Page .* size'").Out);
        for (const std::string& Pdf : {Beside, After})
            ASSERT_EQ(RunShell("pdftoppm -r 60 -png '" + Pdf + "' '" + Pdf + "'").Status, 0);
        for (int P = 1; P <= Pages; ++P) {
            const std::string Suffix = "-" + std::string(Pages >= 10 && P < 10 ? "0" : "") + std::to_string(P) + ".png";
            const QImage A(QString::fromStdString(Beside + Suffix)), B(QString::fromStdString(After + Suffix));
            ASSERT_FALSE(A.isNull()) << Beside + Suffix;
            EXPECT_TRUE(A == B) << "page " << P << Filter;
        }
    }
}

// A write that fails part-way (here a file size limit of 8 KiB, as a full
// disk would) is an error, not a success, that names the file and the
// system's cause, and leaves no cut-off file: the older file of the name
// stays as it was. Qt's and libpng's own warnings about it stay unshown.
TEST(Cli, OutputCutShortLeavesTheOlderFile)
{
    QTemporaryDir Dir;
    const std::string Pdf = Dir.filePath("out.pdf").toStdString();
    const std::string Png = Dir.filePath("png").toStdString();
    std::ofstream(Pdf) << "older";
    QDir().mkpath(QString::fromStdString(Png));
    std::ofstream(Png + "/page-1.png") << "older";
    const struct {
        std::string Args;
        std::string Said;
    } Cases[] = {
        {"--pdf " + Pdf, "Cannot finish the PDF file \"" + Pdf + "\": File too large"},
        {"--png " + Png + " --pages 1", "Cannot write the PNG file \"" + Png + "/page-1.png\": File too large"},
    };
    for (const auto& C : Cases) {
        auto R = RunShell("trap '' XFSZ; ulimit -f 8; " + std::string(QUILLET_CLI) + " " + Src +
                          "/examples/hello.qrs " + C.Args);
        EXPECT_EQ(R.Status, 2) << C.Args << "\n" << R.Err;
        EXPECT_NE(R.Err.find(C.Said), std::string::npos) << C.Args << "\n" << R.Err;
        for (const char* Raw : {"QPainter", "libpng", "Write Error"})
            EXPECT_EQ(R.Err.find(Raw), std::string::npos) << C.Args << "\n" << R.Err;
    }
    EXPECT_EQ(ReadFile(Pdf), "older");
    EXPECT_EQ(ReadFile(Png + "/page-1.png"), "older");
    // Nothing written aside is left either.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("out.pdf")});
    EXPECT_EQ(QDir(QString::fromStdString(Png)).entryList(QDir::Files), QStringList{QStringLiteral("page-1.png")});

    // A PDF in a folder that does not exist: the cause, told once, in our words.
    const std::string Nowhere = Dir.filePath("none/out.pdf").toStdString();
    auto R = RunCli(Src + "/examples/hello.qrs --pdf " + Nowhere);
    EXPECT_EQ(R.Status, 2);
    EXPECT_EQ(R.Err, "Cannot write the PDF file \"" + Nowhere + "\": No such file or directory\n");
}

// ---------------------------------------------------------------------------
// Runs that fail: a nightly job must learn of them from the status

namespace {

// The files a folder holds, sorted.
QStringList FilesIn(const std::string& Dir)
{
    return QDir(QString::fromStdString(Dir)).entryList(QDir::Files, QDir::Name);
}

// A script of Pages numbered pages, big enough that writing its PDF takes a
// while.
std::string WriteLongScript(const QTemporaryDir& Dir, int Pages)
{
    std::string S = "page 1";
    for (int P = 2; P <= Pages; ++P) S += " \\NewPage page " + std::to_string(P);
    return WriteText(Dir, "long.qrs", S + "\n");
}

} // namespace

// Every failure of the script, its data or the run gives status 3, says what
// went wrong and writes nothing: the PDF that an earlier night wrote stays as
// it was and no part file is left beside it. A notice that is no error (the
// orientation taken by default) leaves the status 0.
TEST(Cli, FailedRunsExitThreeAndKeepTheOlderOutput)
{
    QTemporaryDir Dir;
    const std::string Missing = Dir.filePath("nothing.db").toStdString();
    const std::string Corrupt = WriteText(Dir, "corrupt.db", std::string(4096, 'x'));
    const std::string Locked = Dir.filePath("locked.db").toStdString();
    ASSERT_EQ(RunShell("sqlite3 '" + Locked + "' 'create table t (x integer); insert into t values (1);'").Status, 0);
    // An exclusive lock held by this process while the command runs: the
    // driver waits its busy timeout, then gives up.
    QSqlDatabase Holder = QSqlDatabase::addDatabase("QSQLITE", "lock-holder");
    Holder.setDatabaseName(QString::fromStdString(Locked));
    ASSERT_TRUE(Holder.open());
    QSqlQuery Lock(Holder);
    ASSERT_TRUE(Lock.exec("begin exclusive"));
    ASSERT_TRUE(Lock.exec("insert into t values (2)"));

    const std::string Read = "before \\Query q { select x from t into x } \\For q {\\%x} after\n";
    const struct {
        const char* Name;
        std::string Script;
        std::string Args;
        int Status;
        std::vector<std::string> Said; // each somewhere on standard error
    } Cases[] = {
        {"script error", "before \\Font 'Arial' x after\n", "", 3, {"Expected is: \"SIZE\"", "nothing is written"}},
        {"SQL error", "\\Query q { select * from no_such_table into x } \\For q {\\%x}\n", "--db " + ShopDb, 3,
         {"no such table: no_such_table", "The SQL sent:  select * from no_such_table"}},
        {"missing database", Read, "--db " + Missing, 3, {"Database file not found: " + Missing}},
        {"locked database", Read, "--db " + Locked, 3, {"database is locked"}},
        {"corrupt database", Read, "--db " + Corrupt, 3, {"file is not a database"}},
        {"missing --ext", "Dear \\Ext customer\n", "--ext other=1", 3,
         {"external value \"customer\"", "--ext customer=VALUE"}},
        {"missing --ext, none given", "Dear \\Ext customer\n", "", 3, {"--ext customer=VALUE"}},
        {"a notice only", "\\Page{\\Orientation sideways} x\n", "", 0, {"PORTRAIT (default)"}},
    };
    for (const auto& C : Cases) {
        const std::string Pdf = Dir.filePath("night.pdf").toStdString();
        std::ofstream(Pdf) << "older";
        TShellRun R = RunCli(WriteText(Dir, "r.qrs", C.Script) + " " + C.Args + " --metrics fixed --pdf " + Pdf);
        EXPECT_EQ(R.Status, C.Status) << C.Name << "\n" << R.Err;
        for (const std::string& S : C.Said) EXPECT_NE(R.Err.find(S), std::string::npos) << C.Name << ": " << S << "\n" << R.Err;
        if (C.Status != 0) EXPECT_EQ(ReadFile(Pdf), "older") << C.Name;
        else EXPECT_EQ(PdfPages(Pdf), 1) << C.Name;
        for (const QString& F : FilesIn(Dir.path().toStdString()))
            EXPECT_FALSE(F.endsWith(".part")) << C.Name << ": " << F.toStdString();
    }
    Lock.exec("rollback");
    Lock.finish();
    Holder.close();
}

// PNG pages are written while the layout goes on, as each becomes final; a
// run that fails after that takes them back, and the older file of a page's
// name is there again, as for a run that fails before any page is done.
TEST(Cli, PngPagesWrittenBeforeAFailureAreTakenBack)
{
    std::string Lines;
    for (int i = 0; i < 1000; ++i) Lines += "x \\/\n";
    const struct {
        const char* Name;
        std::string Script;
        int Status;
    } Cases[] = {
        {"an error on the last page", Lines + "Dear \\Ext customer\n", 3},
        {"no error", Lines, 0},
    };
    for (const auto& C : Cases) {
        QTemporaryDir Dir;
        const std::string Png = Dir.filePath("png").toStdString();
        QDir().mkpath(QString::fromStdString(Png));
        std::ofstream(Png + "/page-1.png") << "older";
        TShellRun R = RunCli(WriteText(Dir, "r.qrs", C.Script) + " --metrics fixed --dpi 254 --pages 1-2 --png " + Png);
        EXPECT_EQ(R.Status, C.Status) << C.Name << "\n" << R.Err;
        const QStringList Files = FilesIn(Png);
        if (C.Status != 0) {
            EXPECT_EQ(ReadFile(Png + "/page-1.png"), "older") << C.Name;
            EXPECT_EQ(Files.join(' ').toStdString(), "page-1.png") << C.Name;
        } else {
            EXPECT_EQ(ReadFile(Png + "/page-1.png").substr(1, 3), "PNG") << C.Name;
            EXPECT_EQ(Files.join(' ').toStdString(), "page-1.png page-2.png") << C.Name;
        }
    }
}

// --keep-going writes what was laid out before the error, and still says
// that the run failed.
TEST(Cli, KeepGoingWritesWhatWasLaidOut)
{
    QTemporaryDir Dir;
    const std::string Pdf = Dir.filePath("partial.pdf").toStdString();
    TShellRun R = RunCli(WriteText(Dir, "r.qrs", "before \\Ext missing after\n") + " --keep-going --metrics fixed --pdf " + Pdf);
    EXPECT_EQ(R.Status, 3) << R.Err;
    EXPECT_NE(R.Err.find("--keep-going"), std::string::npos) << R.Err;
    EXPECT_EQ(PdfPages(Pdf), 1);
    EXPECT_NE(PdfText(Pdf).find("before"), std::string::npos);
}

// Ctrl-C or SIGTERM while the PDF is being written: the part file goes, the
// older PDF stays, and the status is 128 plus the signal's number, as a
// shell reports a process that a signal ended.
TEST(Cli, SignalWhileWritingRemovesThePartFile)
{
    QTemporaryDir Dir;
    const std::string Script = WriteLongScript(Dir, 3000);
    const std::string Pdf = Dir.filePath("long.pdf").toStdString();
    for (int Sig : {SIGTERM, SIGINT}) {
        std::ofstream(Pdf) << "older";
        const std::string ErrFile = Dir.filePath("err").toStdString();
        const pid_t Pid = fork();
        ASSERT_GE(Pid, 0);
        if (Pid == 0) {
            if (!freopen(ErrFile.c_str(), "w", stderr)) _exit(99);
            execl(QUILLET_CLI, QUILLET_CLI, Script.c_str(), "--pdf", Pdf.c_str(), static_cast<char*>(nullptr));
            _exit(98);
        }
        // Waits for the part file to appear: the layout is done and the
        // writing has begun.
        bool Writing = false;
        for (int I = 0; I < 600 && !Writing; ++I) {
            for (const QString& F : FilesIn(Dir.path().toStdString())) Writing = Writing || F.endsWith(".part");
            if (!Writing) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        EXPECT_TRUE(Writing) << Sig;
        kill(Pid, Sig);
        int St = 0;
        ASSERT_EQ(waitpid(Pid, &St, 0), Pid);
        ASSERT_TRUE(WIFEXITED(St)) << Sig;
        EXPECT_EQ(WEXITSTATUS(St), 128 + Sig) << ReadFile(ErrFile);
        EXPECT_NE(ReadFile(ErrFile).find("stopped by"), std::string::npos) << ReadFile(ErrFile);
        EXPECT_EQ(ReadFile(Pdf), "older") << Sig;
        EXPECT_EQ(FilesIn(Dir.path().toStdString()), (QStringList{"err", "long.pdf", "long.qrs"})) << Sig;
    }
}

// ---------------------------------------------------------------------------
// Text in any script

namespace {

// Latin with diacritics, Polish, Greek, CJK, symbols of code page 1252 and
// Cyrillic with Ё: none of them may be lost or changed on the way.
const char* const WorldTexts[] = {"Müller & Söhne", "Łódź", "Ελλάδα", "東京", "Café ½ × £ €", "Ёлка"};

size_t Occurrences(const std::string& Hay, const std::string& Needle)
{
    size_t N = 0;
    for (size_t P = Hay.find(Needle); P != std::string::npos; P = Hay.find(Needle, P + 1)) ++N;
    return N;
}

// The TIEImgStr lines of a dump: position and text.
struct TDumpStr {
    int X, Y;
    std::string Str;
};

std::vector<TDumpStr> DumpStrings(const std::string& Dump)
{
    std::vector<TDumpStr> R;
    std::istringstream In(Dump);
    for (std::string L; std::getline(In, L);) {
        TDumpStr S{};
        char Buf[4096] = {};
        if (std::sscanf(L.c_str(), "TIEImgStr(x:%d, y:%d, str: '%4095[^\n]", &S.X, &S.Y, Buf) == 3) {
            S.Str = Buf;
            S.Str.erase(S.Str.size() - 2); // "')"
            R.push_back(S);
        }
    }
    return R;
}

// Dark pixels of Img in the rectangle, clipped to the image.
int Ink(const QImage& Img, int L, int T, int R, int B)
{
    int N = 0;
    for (int Y = std::max(T, 0); Y < std::min(B, Img.height()); ++Y)
        for (int X = std::max(L, 0); X < std::min(R, Img.width()); ++X)
            if (qGray(Img.pixel(X, Y)) < 160) ++N;
    return N;
}

} // namespace

// The same texts from the database, from external values and written in the
// script reach the image dump, the PDF (pdftotext gives them back) and the
// PNG page (where every line draws real glyphs, also the CJK ones that the
// chosen font lacks and fontconfig's fallback supplies).
TEST(Cli, UnicodeTextReachesEveryOutputIntact)
{
    QTemporaryDir Dir;
    std::string Sql = "create table names (id integer, name text);\n";
    std::string Ext, Written;
    for (size_t I = 0; I < std::size(WorldTexts); ++I) {
        Sql += "insert into names values (" + std::to_string(I) + ", '" + WorldTexts[I] + "');\n";
        Ext += std::string(" '--ext=v=") + WorldTexts[I] + "'";
        Written += std::string(WorldTexts[I]) + " \\/\n";
    }
    const std::string Db = Dir.filePath("names.db").toStdString();
    ASSERT_EQ(RunShell("sqlite3 -bail '" + Db + "' < '" + WriteText(Dir, "names.sql", Sql) + "'").Status, 0);
    std::string Script = "\\Query q { select name from names order by id into name }\n"
                         "\\For q {\\%name \\/}\n";
    for (size_t I = 0; I < std::size(WorldTexts); ++I) Script += "\\Ext v \\/\n";
    Script += Written;
    const std::string Pdf = Dir.filePath("u.pdf").toStdString();
    const std::string Png = Dir.filePath("png").toStdString();
    TShellRun R = RunCli(WriteText(Dir, "u.qrs", Script) + " --db " + Db + Ext + " --dump-images --pdf " + Pdf +
                       " --png " + Png);
    ASSERT_EQ(R.Status, 0) << R.Err;

    // Each text once from every source: a whole fragment of the dump, and
    // a line of the PDF's text.
    const std::vector<TDumpStr> Strs = DumpStrings(R.Out);
    ASSERT_EQ(Strs.size(), 3 * std::size(WorldTexts)) << R.Out;
    const std::string Text = PdfText(Pdf);
    for (size_t I = 0; I < Strs.size(); ++I) {
        const std::string Want = WorldTexts[I % std::size(WorldTexts)];
        EXPECT_EQ(CutSpaces(Strs[I].Str), Want) << I;
        EXPECT_EQ(Occurrences(Text, Want), 3u) << Want << "\n" << Text;
    }

    // The dump is in printer pixels at 600 dpi, the PNG at 96: every line
    // draws ink.
    const QImage Img(QString::fromStdString(Png) + "/page-1.png");
    ASSERT_FALSE(Img.isNull());
    const double K = 96.0 / 600.0;
    for (const TDumpStr& S : Strs) {
        const int T = static_cast<int>(S.Y * K), L = static_cast<int>(S.X * K);
        EXPECT_GT(Ink(Img, L, T, Img.width(), T + 14), 10) << S.Str;
    }
    // The report is all in one font, which has no CJK glyphs: the PDF embeds
    // the font that fontconfig's fallback drew them with beside it.
    const std::string Fonts = RunShell("pdffonts '" + Pdf + "'").Out;
    EXPECT_NE(Fonts.find("Liberation"), std::string::npos) << Fonts;
    const size_t Table = Fonts.find("\n---");
    ASSERT_NE(Table, std::string::npos) << Fonts;
    EXPECT_GE(Occurrences(Fonts.substr(Table + 1), "\n"), 3u) << Fonts; // the rule and two fonts
}

// Old script files in code page 1251 are read with --encoding cp1251 or
// auto (the default) and come out as UTF-8; --encoding utf-8 refuses them and
// tells where.
TEST(Cli, ScriptEncodings)
{
    QTemporaryDir Dir;
    // "Ёлка № 1 €" in code page 1251.
    const std::string Old = WriteText(Dir, "old.qrs", "\xA8\xEB\xEA\xE0 \xB9 1 \x88\n");
    const std::string New = WriteText(Dir, "new.qrs", "\xEF\xBB\xBFЁлка № 1 €\n"); // with a byte order mark
    const struct {
        std::string Args;
        int Status;
        std::string Out;
    } Cases[] = {
        {Old + " --encoding cp1251", 0, "Ёлка № 1 €"},
        {Old + " --encoding auto", 0, "Ёлка № 1 €"},
        {New + " --encoding auto", 0, "Ёлка № 1 €"},
        {New, 0, "Ёлка № 1 €"},
        // UTF-8 is the default: an old file is refused with a pointer to the option, never misread.
        {Old, 1, ""},
        {New + " --encoding utf-8", 0, "Ёлка № 1 €"},
        {Old + " --encoding utf-8", 1, ""},
    };
    for (const auto& C : Cases) {
        TShellRun R = RunCli(C.Args + " --metrics fixed --dump-images");
        EXPECT_EQ(R.Status, C.Status) << C.Args;
        EXPECT_EQ(PrintedOf(R.Out), C.Out) << C.Args;
        if (C.Status != 0) {
            EXPECT_NE(R.Err.find("invalid UTF-8 at byte 1"), std::string::npos) << R.Err;
        }
    }
}
