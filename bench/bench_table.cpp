// Runs the table report (five columns with rules, a header row on every page,
// a page header and a numbered footer) from a generated SQLite table of N
// rows to a PDF with the quillet command, and prints per size the wall and
// CPU time, the instructions (perf, or callgrind with --callgrind) and the
// peak memory per row. With groff (and sqlite3) installed it then runs the
// same table through groff+tbl, and LibreOffice when soffice is there,
// round-robin with quillet, and prints the ratios of the median wall times.
//
//   bench_table [--rounds R] [--callgrind] [--keep DIR] [N ...]   (default: 10000 100000)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const TableScript = R"(\Page{
  \TMargin 15 \BMargin 15 \LMargin 15 \RMargin 15
  \PageTop{\Font 'Arial' 8 \it Sales report\rm}
  \PageBottom{\Font 'Arial' 8 \CENTER{Page \PageNum}}
}
\Font 'Arial' 9

\Query sales {
  select id, customer, city, day, printf('%.2f', amount) from sales
  into id, customer, city, day, amount
}

\TABLE 15, 60, 40, 30, 25 border 6 {
  \TH{\TR{\bd\TD{Id}\TD{Customer}\TD{City}\TD{Date}\TD{\RIGHT{Amount}}\rm}}
  \For sales {\TR{\TD{\%id}\TD{\%customer}\TD{\%city}\TD{\%day}\TD{\RIGHT{\%amount}}}}
}
)";

// The same table for groff -ms with tbl: boxed, the header row repeated.
const char* const GroffCommand =
    "{ printf '.ds LH Sales report\\n.ds CH\\n.ds RH Page %%%%\\n.fam H\\n.nr PS 9\\n.nr VS 11\\n"
    ".nr PO 0.8i\\n.nr LL 6.7i\\n.LP\\n'; "
    "printf '.TS H\\nallbox tab(\\t);\\nlb lb lb lb rb\\nl l l l r.\\nId\\tCustomer\\tCity\\tDate\\tAmount\\n.TH\\n'; "
    "sqlite3 -separator \"$(printf '\\t')\" -noheader \"$DB\" "
    "\"select id, customer, city, day, printf('%.2f', amount) from sales\"; printf '.TE\\n'; } > \"$WORK/t.tr\" && "
    "groff -t -ms -Tpdf -P-pa4 \"$WORK/t.tr\" > \"$OUT\"";

// The table as a CSV file that LibreOffice Calc turns into a PDF.
const char* const SofficeCommand =
    "sqlite3 -csv -header \"$DB\" \"select id as Id, customer as Customer, city as City, day as Date, "
    "printf('%.2f', amount) as Amount from sales\" > \"$WORK/report.csv\" && "
    "soffice --headless --norestore -env:UserInstallation=\"file://$WORK/profile\" "
    "--convert-to pdf --outdir \"$WORK\" \"$WORK/report.csv\" >/dev/null 2>&1 && mv \"$WORK/report.pdf\" \"$OUT\"";

// A deterministic table `sales` of N rows: id, a customer of two or three
// words, a city, an ISO date and an amount.
bool MakeDatabase(const QString& Path, int N)
{
    QFile::remove(Path);
    bool Ok = true;
    {
        QSqlDatabase Db = QSqlDatabase::addDatabase("QSQLITE", "bench");
        Db.setDatabaseName(Path);
        if (!Db.open()) return false;
        QSqlQuery Q(Db);
        const QStringList Statements = {
            "CREATE TABLE w(i INTEGER PRIMARY KEY, s TEXT)",
            "INSERT INTO w(i,s) VALUES (0,'Alpha'),(1,'Northwind'),(2,'Trading'),(3,'Kowalski'),(4,'Petrov'),"
            "(5,'Industries'),(6,'Garcia'),(7,'Logistics'),(8,'Smith'),(9,'Bakery'),(10,'Ivanova'),"
            "(11,'Holdings'),(12,'Lee'),(13,'Consulting'),(14,'Mueller'),(15,'Partners')",
            "CREATE TABLE c(i INTEGER PRIMARY KEY, s TEXT)",
            "INSERT INTO c(i,s) VALUES (0,'Berlin'),(1,'Lisbon'),(2,'Saint Petersburg'),(3,'Oslo'),"
            "(4,'Rio de Janeiro'),(5,'Tokyo'),(6,'Nairobi'),(7,'Vancouver')",
            "CREATE TABLE sales(id INTEGER PRIMARY KEY, customer TEXT, city TEXT, day TEXT, amount REAL)",
            QString("WITH RECURSIVE seq(n) AS (SELECT 1 UNION ALL SELECT n+1 FROM seq WHERE n < %1) "
                    "INSERT INTO sales SELECT n, "
                    "(SELECT s FROM w WHERE i = (n*7919) % 16) || ' ' || (SELECT s FROM w WHERE i = (n*104729 + 3) % 16)"
                    " || CASE WHEN n % 3 = 0 THEN ' ' || (SELECT s FROM w WHERE i = (n*31) % 16) ELSE '' END, "
                    "(SELECT s FROM c WHERE i = (n*37) % 8), "
                    "date('2020-01-01', '+' || (n*13 % 1500) || ' days'), "
                    "round(((n*2654435761) % 1000000) / 100.0, 2) FROM seq")
                .arg(N),
            "DROP TABLE w", "DROP TABLE c"};
        for (const QString& S : Statements)
            if (!Q.exec(S)) {
                std::fprintf(stderr, "bench_table: %s\n", qPrintable(Q.lastError().text()));
                Ok = false;
                break;
            }
        Db.close();
    }
    QSqlDatabase::removeDatabase("bench");
    return Ok;
}

struct TMeasure {
    bool Ok = false;
    double Wall = 0, Cpu = 0;
    long MaxRssKiB = 0;
    std::string Output; // what the child wrote to stderr
};

// Runs Argv (or "sh -c Shell" when Argv is empty) with Env added, its
// stdout dropped and its stderr kept; the CPU time and peak memory are the
// child's and its children's.
TMeasure RunChild(const std::vector<std::string>& Argv, const std::map<std::string, std::string>& Env = {})
{
    TMeasure M;
    char ErrName[] = "/tmp/bench_table_err.XXXXXX";
    const int ErrFd = mkstemp(ErrName);
    if (ErrFd < 0) return M;
    // The child must not write what this process still buffers.
    std::fflush(stdout);
    std::fflush(stderr);
    const auto T0 = std::chrono::steady_clock::now();
    const pid_t Pid = fork();
    if (Pid == 0) {
        for (const auto& [K, V] : Env) setenv(K.c_str(), V.c_str(), 1);
        dup2(ErrFd, 2);
        std::freopen("/dev/null", "w", stdout);
        std::vector<char*> A;
        for (const std::string& S : Argv) A.push_back(const_cast<char*>(S.c_str()));
        A.push_back(nullptr);
        execvp(A[0], A.data());
        _exit(127);
    }
    int Status = 0;
    rusage Ru{};
    wait4(Pid, &Status, 0, &Ru);
    M.Wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
    M.Cpu = Ru.ru_utime.tv_sec + Ru.ru_utime.tv_usec / 1e6 + Ru.ru_stime.tv_sec + Ru.ru_stime.tv_usec / 1e6;
    M.MaxRssKiB = Ru.ru_maxrss;
    M.Ok = WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
    std::ifstream In(ErrName);
    std::stringstream Ss;
    Ss << In.rdbuf();
    M.Output = Ss.str();
    close(ErrFd);
    unlink(ErrName);
    return M;
}

bool HaveCommand(const char* Name)
{
    return RunChild({"sh", "-c", std::string("command -v ") + Name + " >/dev/null"}).Ok;
}

// The instruction count that perf or callgrind reports in Output, or -1.
double Instructions(const std::string& Output)
{
    std::istringstream In(Output);
    std::string Line;
    while (std::getline(In, Line)) {
        // perf stat -x,: "count,unit,event,..."
        if (Line.find(",instructions") != std::string::npos) {
            if (Line.rfind("<not", 0) == 0) return -1;
            return std::atof(Line.c_str());
        }
        // callgrind: "==pid== Collected : count"
        const auto At = Line.find("Collected : ");
        if (At != std::string::npos) return std::atof(Line.c_str() + At + 12);
    }
    return -1;
}

double Median(std::vector<double> V)
{
    if (V.empty()) return 0;
    std::sort(V.begin(), V.end());
    const size_t N = V.size();
    return N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    std::vector<int> Sizes;
    int Rounds = 3;
    bool Callgrind = false;
    QString Keep;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) Rounds = std::max(0, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--callgrind")) Callgrind = true;
        else if (!std::strcmp(argv[i], "--keep") && i + 1 < argc) Keep = argv[++i];
        else if (std::atoi(argv[i]) > 0) Sizes.push_back(std::atoi(argv[i]));
        else {
            std::fprintf(stderr, "usage: bench_table [--rounds R] [--callgrind] [--keep DIR] [N ...]\n");
            return 1;
        }
    }
    if (Sizes.empty()) Sizes = {10000, 100000};

    QTemporaryDir Tmp;
    const QString Work = Keep.isEmpty() ? Tmp.path() : Keep;
    QDir().mkpath(Work);
    const std::string W = Work.toStdString();
    {
        std::ofstream S(W + "/table.qrs", std::ios::binary);
        S << TableScript;
    }
    const std::string Quillet = QUILLET_CLI;
    const bool Perf = Instructions(RunChild({"perf", "stat", "-x,", "-e", "instructions:u", "true"}).Output) > 0;
    // groff-base alone has no PDF device.
    const bool Groff = RunChild({"sh", "-c", "echo | groff -Tpdf >/dev/null"}).Ok && HaveCommand("sqlite3");
    const bool Soffice = HaveCommand("soffice") && HaveCommand("sqlite3");

    // Memory per row is the peak over that of a one-row report, which is the
    // start of Qt, the fonts and the PDF writer.
    long BaseRss = 0;
    {
        const std::string Db = W + "/sales1.db";
        if (!MakeDatabase(QString::fromStdString(Db), 1)) return 1;
        const TMeasure M = RunChild({Quillet, W + "/table.qrs", "--db", Db, "--pdf", W + "/q.pdf"});
        if (!M.Ok) {
            std::fprintf(stderr, "bench_table: quillet failed:\n%s", M.Output.c_str());
            return 1;
        }
        BaseRss = M.MaxRssKiB;
        std::printf("one row: peak %ld KiB\n", BaseRss);
    }
    std::printf("%8s %8s %8s %14s %12s %12s\n", "rows", "wall s", "cpu s", "instructions", "peak KiB",
                "B/row > 1");
    for (int N : Sizes) {
        const std::string Db = W + "/sales" + std::to_string(N) + ".db";
        if (!MakeDatabase(QString::fromStdString(Db), N)) return 1;
        const std::vector<std::string> Cmd = {Quillet, W + "/table.qrs", "--db", Db, "--pdf", W + "/q.pdf"};
        const TMeasure M = RunChild(Cmd);
        if (!M.Ok) {
            std::fprintf(stderr, "bench_table: quillet failed:\n%s", M.Output.c_str());
            return 1;
        }
        double Instr = -1;
        if (Perf) {
            std::vector<std::string> P = {"perf", "stat", "-x,", "-e", "instructions:u"};
            P.insert(P.end(), Cmd.begin(), Cmd.end());
            Instr = Instructions(RunChild(P).Output);
        } else if (Callgrind) {
            std::vector<std::string> P = {"valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"};
            P.insert(P.end(), Cmd.begin(), Cmd.end());
            Instr = Instructions(RunChild(P).Output);
        }
        char InstrText[32];
        if (Instr > 0) std::snprintf(InstrText, sizeof InstrText, "%.3fG", Instr / 1e9);
        else std::snprintf(InstrText, sizeof InstrText, "%s", "n/a");
        std::printf("%8d %8.2f %8.2f %14s %12ld %12.0f\n", N, M.Wall, M.Cpu, InstrText, M.MaxRssKiB,
                    double(M.MaxRssKiB - BaseRss) * 1024 / N);
        std::fflush(stdout);
    }
    if (!Perf && !Callgrind) std::printf("instructions: perf cannot count them here; --callgrind counts them under valgrind\n");

    if (!Groff) {
        std::printf("groff+tbl or sqlite3 not installed: no ratio\n");
        return 0;
    }
    if (Rounds == 0) return 0;
    // One round-robin run per size: each round runs every tool once, so that
    // a loaded machine slows them alike; the ratios are of median wall times.
    for (int N : Sizes) {
        const std::string Db = W + "/sales" + std::to_string(N) + ".db";
        std::map<std::string, std::string> Env = {{"DB", Db}, {"WORK", W}};
        std::vector<double> Q, G, L;
        for (int r = 0; r < Rounds; ++r) {
            const TMeasure Mq = RunChild({Quillet, W + "/table.qrs", "--db", Db, "--pdf", W + "/q.pdf"});
            Env["OUT"] = W + "/g.pdf";
            const TMeasure Mg = RunChild({"sh", "-c", GroffCommand}, Env);
            if (!Mq.Ok || !Mg.Ok) {
                std::fprintf(stderr, "bench_table: a run failed:\n%s%s", Mq.Output.c_str(), Mg.Output.c_str());
                return 1;
            }
            Q.push_back(Mq.Wall);
            G.push_back(Mg.Wall);
            if (Soffice) {
                Env["OUT"] = W + "/l.pdf";
                const TMeasure Ml = RunChild({"sh", "-c", SofficeCommand}, Env);
                if (Ml.Ok) L.push_back(Ml.Wall);
            }
        }
        std::printf("%d rows, %d rounds, median wall: quillet %.2f s, groff+tbl %.2f s: ratio %.3f", N, Rounds,
                    Median(Q), Median(G), Median(Q) / Median(G));
        if (!L.empty()) std::printf("; LibreOffice %.2f s: ratio %.3f", Median(L), Median(Q) / Median(L));
        std::printf("\n");
        std::fflush(stdout);
    }
    return 0;
}
