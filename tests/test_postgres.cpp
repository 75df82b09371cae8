// Reports on PostgreSQL: the same report over the same data gives the same
// pages as on SQLite. ctest starts the server (tests/pg_server.sh) around
// these tests and leaves its URI in the state folder read here.
#include <gtest/gtest.h>

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <array>
#include <cstdio>
#include <sys/wait.h>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <chrono>
#include <thread>
#include <vector>

#include "data_fixture.h"
#include "pg_fixture.h"

using namespace quillet;

using namespace data_fixture;
using namespace pg_fixture;

namespace {

void SetInvoiceValues(TDataHost& H)
{
    H.Ext["company"] = {"ООО «Инструмент»"};
    H.Ext["from"] = {"2026-03-01"};
    H.Ext["to"] = {"2026-03-31"};
    H.Folder = std::string(QUILLET_SOURCE_DIR) + "/examples"; // its logo
}

// Writes a table "world_texts" (id, name) holding Texts into the database
// that Db describes (an SQLite file, or a server's URI); false with Why.
bool WriteWorldTexts(const std::string& Db, const std::vector<std::string>& Texts, std::string& Why)
{
    bool Ok = false;
    {
        const QUrl Url(QString::fromStdString(Db));
        const bool Pg = Url.scheme() == QLatin1String("postgresql");
        QSqlDatabase D = QSqlDatabase::addDatabase(Pg ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), "world");
        if (Pg) {
            D.setHostName(Url.host());
            D.setPort(Url.port());
            D.setUserName(Url.userName());
            D.setDatabaseName(Url.path().mid(1));
        } else {
            D.setDatabaseName(QString::fromStdString(Db));
        }
        QSqlQuery Q(D);
        Ok = D.open() && Q.exec("drop table if exists world_texts") &&
             Q.exec("create table world_texts (id integer, name text)");
        for (size_t I = 0; Ok && I < Texts.size(); ++I) {
            Ok = Q.prepare("insert into world_texts values (?, ?)");
            Q.addBindValue(static_cast<int>(I));
            Q.addBindValue(QString::fromStdString(Texts[I]));
            Ok = Ok && Q.exec();
        }
        if (!Ok) Why = (Q.lastError().isValid() ? Q.lastError() : D.lastError()).text().toStdString();
        D.close();
    }
    QSqlDatabase::removeDatabase("world");
    return Ok;
}

} // namespace

// The invoice example keeps its amounts in integer cents and divides them
// only when printing, because the drivers write decimals differently (12.5
// from SQLite's REAL, 12.50 from PostgreSQL's NUMERIC).
TEST(Postgres, InvoiceGivesTheSameImagesAsOnSqlite)
{
    std::string Why;
    const std::string Uri = ServerUri(Why);
    if (Uri.empty()) GTEST_SKIP() << Why;

    const std::string Script = ReadFile(std::string(QUILLET_SOURCE_DIR) + "/examples/invoice.qrs");
    ASSERT_FALSE(Script.empty());
    TDataHost Lite;
    SetInvoiceValues(Lite);
    const TDataRun A = RunData(Script, &Lite);
    TDataHost Pg;
    SetInvoiceValues(Pg);
    Pg.Database = Uri;
    const TDataRun B = RunData(Script, &Pg);

    EXPECT_TRUE(A.Messages.empty()) << A.Messages.front();
    EXPECT_TRUE(B.Messages.empty()) << B.Messages.front();
    // Five invoices in March, each on a page of its own, Cyrillic included.
    EXPECT_NE(A.Text.find("Покупатель: ООО «Ромашка», Москва"), std::string::npos);
    EXPECT_NE(A.Text.find("Всего счетов: 5, на сумму 650,60 руб."), std::string::npos) << A.Text;
    // Each invoice opens with the logo and its date, amounts have two
    // decimals, and each page's footer counts the pages (fragments joined).
    EXPECT_NE(A.Text.find("Счёт № 101 от 02.03.2026"), std::string::npos) << A.Text;
    EXPECT_NE(A.Text.find("4 pcs x 12,50 = 50,00"), std::string::npos) << A.Text;
    EXPECT_NE(A.Text.find("Страница5из5"), std::string::npos) << A.Text;
    EXPECT_EQ(std::count_if(A.Images.begin(), A.Images.end(),
                            [](const std::string& L) { return L.find("TIEImage(") == 0 && L.find("'logo.svg')") != std::string::npos; }),
              5);
    EXPECT_EQ(A.Images, B.Images);
}

TEST(Postgres, ValuesAreBoundNotSpliced)
{
    std::string Why;
    const std::string Uri = ServerUri(Why);
    if (Uri.empty()) GTEST_SKIP() << Why;

    TDataHost H;
    H.Database = Uri;
    H.Ext["city"] = {"x' or '1'='1", "London'; delete from customers; --"};
    TDataRun R = RunData("\\Query q { select name from customers where city = :c into name } "
                         "\\For q pars = \\Ext city {\\%name; } "
                         "\\Query n { select count(*) from customers into n } \\For n {\\%n}",
                         &H);
    EXPECT_TRUE(R.Messages.empty()) << R.Messages.front();
    EXPECT_EQ(R.Text, "5");
}

// Text outside code page 1251 comes back from PostgreSQL as it went in, and
// lays out exactly as the same values from SQLite.
TEST(Postgres, UnicodeValuesComeBackIntact)
{
    std::string Why;
    const std::string Uri = ServerUri(Why);
    if (Uri.empty()) GTEST_SKIP() << Why;

    const std::vector<std::string> Texts = {"Müller & Söhne", "Łódź", "Ελλάδα", "東京", "Café ½ × £ €", "Ёлка"};
    QTemporaryDir Dir;
    const std::string Lite = Dir.filePath("world.db").toStdString();
    ASSERT_TRUE(WriteWorldTexts(Lite, Texts, Why)) << Why;
    ASSERT_TRUE(WriteWorldTexts(Uri, Texts, Why)) << Why;

    const std::string Script = "\\Query q { select name from world_texts order by id into name } \\For q {\\%name\\/}";
    std::string Want;
    for (const std::string& T : Texts) Want += T + "\n";
    TDataHost A;
    A.Database = Lite;
    const TDataRun RA = RunData(Script, &A);
    TDataHost B;
    B.Database = Uri;
    const TDataRun RB = RunData(Script, &B);
    EXPECT_TRUE(RB.Messages.empty()) << RB.Messages.front();
    EXPECT_EQ(RA.Text, Want);
    EXPECT_EQ(RB.Text, Want);
    EXPECT_EQ(RA.Images, RB.Images);
}

// The SQL of a \Query reaches each database as written: decimals, string
// operators, quotes doubled inside text, 64-bit integers, quoted identifiers,
// casts and functions of PostgreSQL, a string holding "#" and "}", and SQL
// comments, with ":name" outside them bound. The SQLite half runs without a
// server too.
TEST(Postgres, SqlGoesAsWrittenToBothDatabases)
{
    const struct {
        const char* Sql; // between "{" and "into"
        const char* Text;
        bool PgOnly;
    } Cases[] = {
        {"select 0.2*2", "0.4", false},
        {"select 'a'||'b'", "ab", false},
        {"select '<' || coalesce(x,'') || '>' from (select null as x) t", "<>", false},
        {"select 'it''s'", "it's", false},
        {"select 9007199254740993", "9007199254740993", false},
        {"select \"Mixed Case\" from (select 7 as \"Mixed Case\") t", "7", false},
        {"select 'a # b } c'", "a # b } c", false},
        {"select 'x' -- :ignored, into }\r\n || :p /* :nor */", "x5", false},
        {"select 41::text || '+1'", "41+1", true},
        {"select to_char(date '2026-03-01', 'DD.MM.YYYY')", "01.03.2026", true},
    };
    auto Run = [](const std::string& Db, const char* Sql, std::string& Messages) {
        TDataHost H;
        H.Database = Db;
        const std::string Script = std::string("\\Query q {") + Sql + " into v} \\For q " +
                                   (std::string(Sql).find(":p") != std::string::npos ? "pars = 5 " : "") + "{\\%v}";
        TDataRun R = RunData(Script, &H);
        for (const std::string& M : R.Messages) Messages += M + "\n";
        return R.Text;
    };
    for (const auto& C : Cases) {
        if (C.PgOnly) continue;
        std::string Messages;
        EXPECT_EQ(Run(ShopDb, C.Sql, Messages), C.Text) << "SQLite: " << C.Sql << "\n" << Messages;
        EXPECT_EQ(Messages, "") << C.Sql;
    }
    std::string Why;
    const std::string Uri = ServerUri(Why);
    if (Uri.empty()) GTEST_SKIP() << Why;
    for (const auto& C : Cases) {
        std::string Messages;
        EXPECT_EQ(Run(Uri, C.Sql, Messages), C.Text) << "PostgreSQL: " << C.Sql << "\n" << Messages;
        EXPECT_EQ(Messages, "") << C.Sql;
    }
}

// A database error quotes the SQL as it was sent, on PostgreSQL as on SQLite.
TEST(Postgres, DatabaseErrorsQuoteTheSql)
{
    std::string Why;
    const std::string Uri = ServerUri(Why);
    if (Uri.empty()) GTEST_SKIP() << Why;
    for (const std::string& Db : {ShopDb, Uri}) {
        TDataHost H;
        H.Database = Db;
        TDataRun R = RunData("\\Query q {select nonsense from customers where id = :id into v} \\For q pars = 1 {\\%v}", &H);
        ASSERT_EQ(R.Messages.size(), 1u) << Db;
        EXPECT_NE(R.Messages[0].find("nonsense"), std::string::npos) << R.Messages[0];
        EXPECT_NE(R.Messages[0].find("The SQL sent: select nonsense from customers where id = ? "), std::string::npos)
            << R.Messages[0];
    }
}

// The server lost in the middle of a run (here its backend ends the report's
// own connection): the command exits 3, says what the server said, and
// leaves the PDF of an earlier run as it was.
TEST(Postgres, CommandExitsThreeWhenTheServerGoesAway)
{
    std::string Why;
    const std::string Uri = ServerUri(Why);
    if (Uri.empty()) GTEST_SKIP() << Why;
    QTemporaryDir Dir;
    const std::string Script = Dir.filePath("lost.qrs").toStdString();
    std::ofstream(Script) << "\\Query a { select 1 into x } \\Query k { select pg_terminate_backend(pg_backend_pid()) into t }\n"
                             "\\For a {\\%x} \\For k {\\%t} \\For a {\\%x}\n";
    const std::string Pdf = Dir.filePath("lost.pdf").toStdString();
    std::ofstream(Pdf) << "older";
    const std::string Err = Dir.filePath("err").toStdString();
    const std::string Cmd = std::string(QUILLET_CLI) + " " + Script + " --db '" + Uri + "' --pdf " + Pdf + " 2>" + Err;
    const int St = std::system(Cmd.c_str());
    ASSERT_TRUE(WIFEXITED(St));
    const std::string Said = ReadFile(Err);
    EXPECT_EQ(WEXITSTATUS(St), 3) << Said;
    EXPECT_NE(Said.find("terminating connection"), std::string::npos) << Said;
    EXPECT_EQ(ReadFile(Pdf), "older");
}

namespace {

int CountRows(const std::string& Uri, const char* Table)
{
    const QUrl Url(QString::fromStdString(Uri));
    int N = -1;
    {
        QSqlDatabase D = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), "count");
        D.setHostName(Url.host());
        D.setPort(Url.port());
        D.setUserName(Url.userName());
        D.setDatabaseName(Url.path().mid(1));
        QSqlQuery Q(D);
        if (D.open() && Q.exec(QStringLiteral("select count(*) from %1").arg(QLatin1String(Table))) && Q.next())
            N = Q.value(0).toInt();
        D.close();
    }
    QSqlDatabase::removeDatabase("count");
    return N;
}

} // namespace

// A report cannot make its session writable: the queries of a run share one
// READ ONLY transaction, which set_config cannot turn back, and a text of
// several statements (which could COMMIT it) is refused before it is sent.
TEST(Postgres, ReportsCannotChangeTheDatabase)
{
    std::string Why;
    const std::string Uri = ServerUri(Why);
    if (Uri.empty()) GTEST_SKIP() << Why;
    const int Before = CountRows(Uri, "order_lines");
    ASSERT_GT(Before, 0);
    const std::string Delete = "\\Query d {with d as (delete from order_lines returning 1) select count(*) from d into n} \\For d {\\%n}";
    const std::string Scripts[] = {
        "\\Query s {select set_config('default_transaction_read_only', 'off', false) into a} \\For s {\\%a} " + Delete,
        "\\Query s {select set_config('transaction_read_only', 'off', false) into a} \\For s {\\%a} " + Delete,
        "\\Query s {select 1; commit; delete from order_lines into a} \\For s {\\%a} " + Delete,
        "\\Query s {select set_config('default_transaction_read_only', 'off', false); commit into a} \\For s {\\%a} " + Delete,
    };
    for (const std::string& S : Scripts) {
        TDataHost H;
        H.Database = Uri;
        const TDataRun R = RunData(S, &H);
        EXPECT_FALSE(R.Messages.empty()) << S;
        EXPECT_EQ(CountRows(Uri, "order_lines"), Before) << S;
    }
}

namespace {

// The processes of the server whose data folder is DataDir: the postmaster
// and its children.
std::vector<std::string> ServerPids(const std::string& DataDir)
{
    std::istringstream F(ReadFile(DataDir + "/postmaster.pid"));
    std::string Pid;
    std::getline(F, Pid);
    std::vector<std::string> R;
    if (Pid.empty()) return R;
    R.push_back(Pid);
    FILE* P = popen(("ps -o pid= --ppid " + Pid).c_str(), "r");
    char Line[64];
    while (P && std::fgets(Line, sizeof Line, P)) R.push_back(std::to_string(std::atoi(Line)));
    if (P) pclose(P);
    return R;
}

} // namespace

// A server of the test's own that is stopped (SIGSTOP) or killed while a
// statement runs: the command ends with a message and status 3, writes no
// PDF and never waits without end.
TEST(Postgres, ServerStoppedOrKilledMidRun)
{
    std::string Why;
    if (ServerUri(Why).empty()) GTEST_SKIP() << Why;
    QTemporaryDir Dir;
    const std::string State = Dir.filePath("pg").toStdString();
    const std::string Script = std::string(QUILLET_SOURCE_DIR) + "/tests/pg_server.sh";
    const std::string Start = Script + " start " + State + " " + QUILLET_SOURCE_DIR + "/examples/shop.sql >/dev/null";
    struct TCase { const char* Signal; const char* Said; };
    const TCase Cases[] = {{"STOP", "stopped answering"}, {"KILL", "Database"}};
    for (const TCase& C : Cases) {
        ASSERT_EQ(std::system(Start.c_str()), 0);
        std::string Uri = ReadFile(State + "/uri");
        while (!Uri.empty() && Uri.back() == '\n') Uri.pop_back();
        const std::string DataDir = ReadFile(State + "/datadir").substr(0, ReadFile(State + "/datadir").find('\n')) + "/data";
        const std::string Qrs = Dir.filePath("slow.qrs").toStdString();
        std::ofstream(Qrs) << "\\Query q { select count(*) from pg_sleep(60), customers into n } \\For q {\\%n}\n";
        const std::string Pdf = Dir.filePath("out.pdf").toStdString();
        const std::string Err = Dir.filePath("err").toStdString();
        const std::string Cmd = std::string(QUILLET_CLI) + " " + Qrs + " --db '" + Uri + "' --metrics fixed --pdf " + Pdf +
                                " 2>" + Err;
        FILE* Run = popen(Cmd.c_str(), "r");
        ASSERT_NE(Run, nullptr);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const auto Pids = ServerPids(DataDir);
        ASSERT_FALSE(Pids.empty());
        std::string Kill = std::string("kill -") + C.Signal;
        for (const std::string& P : Pids) Kill += " " + P;
        std::system(Kill.c_str());
        const auto T0 = std::chrono::steady_clock::now();
        const int St = pclose(Run);
        const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
        const std::string Said = ReadFile(Err);
        EXPECT_TRUE(WIFEXITED(St) && WEXITSTATUS(St) == 3) << C.Signal << "\n" << Said;
        EXPECT_NE(Said.find(C.Said), std::string::npos) << C.Signal << "\n" << Said;
        EXPECT_LT(Seconds, 30) << C.Signal;
        EXPECT_FALSE(QFile::exists(QString::fromStdString(Pdf))) << C.Signal;
        if (std::string(C.Signal) == "STOP") {
            std::string Cont = "kill -CONT";
            for (const std::string& P : Pids) Cont += " " + P;
            std::system(Cont.c_str());
        }
        std::system((Script + " stop " + State + " >/dev/null 2>&1").c_str());
    }
}
