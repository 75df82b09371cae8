// Feeds generated report scripts through the whole engine (parse, layout,
// dumps, previews of pages, print jobs) and reports the scripts that
// crash, hang or eat memory. Scripts mix every command with random arguments,
// nested and unbalanced braces, letters of several scripts and junk bytes, and
// mutate the example scripts. Build it with the address and undefined
// behaviour sanitizers to catch memory faults. It exits with 2 when a run
// was slow. Nested keep-together groups are a good place to look for
// runaway work.
//
//   fuzz_scripts SEED COUNT [--db shop.db] [--examples DIR] [--out DIR]
//                                 [--time SEC] [--mem MB] [--max N] [--file F] [-v]
//
// Before each run the script is written to OUT/current.qrs, so the script of
// a crash is always at hand. A run slower than --time seconds is cancelled
// (and kept as OUT/slow-SEED.qrs); one that does not stop after the
// cancel, or grows past --mem megabytes, is kept as OUT/hang-... or
// OUT/memory-... and ends the program with status 3. --file runs one script
// (as the given seed would run it) instead, to minimize a finding.
#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "canvas.h"
#include "commands.h"
#include "diagnostics.h"
#include "host.h"
#include "imgelems.h"
#include "qtdatabase.h"
#include "run.h"

#include "fuzz_support.h"

using namespace quillet;
using namespace fuzz_support;

namespace {

using TRng = std::mt19937_64;

// Holds the command line's settings with their defaults. Generated scripts stop growing once they
// reach MaxBytes, and mutated ones are cut to four times that. Seed and Count select the seeds
// Seed to Seed+Count-1, one script each.
struct TOptions {
    unsigned long long Seed = 1;
    int Count = 100;
    std::string Db;
    std::string Examples;
    std::string Out = ".";
    double Time = 2.0;
    long Mem = 1024;
    int MaxBytes = 4000;
    bool Verbose = false;
    std::string File; // run this script instead of generated ones
};

// Takes the generator's next value modulo N, so N must be at least 1; Chance compares such a draw
// over 100 with Percent.
int Pick(TRng& R, int N) { return static_cast<int>(R() % static_cast<unsigned>(N)); }
bool Chance(TRng& R, int Percent) { return Pick(R, 100) < Percent; }
// How often a script breaks its own grammar, set for each script: a script
// that errs early leaves the layout little to do.
int Wild = 100;
// Long runs of text on small pages, so that elements break across pages.
bool Heavy = false;
// How many \For blocks enclose the text being made.
int ForDepth = 0;
// Draws over 10000 and compares with Percent scaled by Wild. With Wild 100, Breaks(R, 10) holds
// 10% of the time and Breaks(R, 100) always holds; with Wild 5, Breaks(R, 10) holds 50 times in
// 10000.
bool Breaks(TRng& R, int Percent) { return Pick(R, 100 * 100) < Percent * Wild; }

// Returns one of the edge values in Odd a quarter of the time, 0 to 299 a quarter of the time, and
// 0 to 39 otherwise.
std::string Number(TRng& R)
{
    static const char* const Odd[] = {"0", "-1", "-0", "2147483647", "2147483648", "-2147483648", "99999999999999999999",
                                      "1e308", "1e-308", "0.000001", "3.5", "-3.5", "65535", "1000000", "1000", "00012"};
    switch (Pick(R, 4)) {
    case 0: return Odd[Pick(R, 16)];
    case 1: return std::to_string(Pick(R, 300));
    default: return std::to_string(Pick(R, 40));
    }
}

// These are the twelve names that Generated declares as variables and queries, so every Ident in a
// tame script refers to something declared.
std::string Ident(TRng& R)
{
    static const char* const Names[] = {"a", "b", "x", "q", "id", "name", "total", "p1", "from", "to", "count", "z9"};
    return Names[Pick(R, 12)];
}

// Builds one to four pieces, each of one of five kinds, so that a single call can mix valid UTF-8,
// cut sequences, control bytes and syntax characters.
std::string Junk(TRng& R)
{
    std::string S;
    int N = 1 + Pick(R, 4);
    for (int i = 0; i < N; ++i) {
        switch (Pick(R, 5)) {
        case 0: { // letters of names and of text in UTF-8, and cut sequences of them
            static const char* const Letters[] = {"Ж", "я", "Ё", "ü", "λ", "東", "😀", "\xD0", "\xE6\x9D"};
            S += Letters[Pick(R, 9)];
            break;
        }
        case 1: S += static_cast<char>(1 + Pick(R, 31)); break;   // control bytes
        // Adds lone bytes 0x80 to 0xBF, which are never valid on their own in UTF-8.
        case 2: S += static_cast<char>(0x80 + Pick(R, 64)); break;
        // Pick(R, 19) covers exactly the 19 characters of the literal and never reaches its
        // terminating NUL.
        case 3: S += "{}\\#'\"=,()%$<>!/.:;"[Pick(R, 19)]; break;
        default: S += static_cast<char>(0x20 + Pick(R, 95)); break;
        }
    }
    return S;
}

// Joins one to six pieces, or up to sixty when Heavy. One call in twenty also appends a run of up
// to 399 'w' letters, which gives a single word longer than a line.
std::string Words(TRng& R)
{
    static const char* const W[] = {"word", "text ", "long-long-long-word", "\xCF\xF0\xE8\xE2\xE5\xF2", " ", "\r\n",
                                    "\n", "\r", "\t", "#comment\r\n", "\\\\", "\\{", "\\}", "\\#", "x"};
    std::string S;
    int N = 1 + Pick(R, Heavy ? 60 : 6);
    for (int i = 0; i < N; ++i) S += W[Pick(R, 15)];
    if (Chance(R, 5)) S += std::string(static_cast<size_t>(Pick(R, 400)), 'w');
    return S;
}

// Builds a random expression tree. A leaf is forced once Depth passes 3, so a call at Depth 0
// nests at most five levels and has at most 16 leaves. The empty last operator puts two operands
// side by side.
std::string Expr(TRng& R, int Depth)
{
    if (Depth > 3 || Chance(R, 30)) {
        switch (Pick(R, 4)) {
        case 0: return "\\$" + Ident(R);
        // The \% form is used freely only inside a \For. Outside one, it appears only when the
        // grammar is allowed to break.
        case 1: return (ForDepth > 0 || Breaks(R, 100) ? "\\%" : "\\$") + Ident(R);
        case 2: return Breaks(R, 100) ? Junk(R) : Number(R);
        default: return Number(R);
        }
    }
    static const char* const Ops[] = {"+", "-", "*", "/", ">", "<", "=", "<>", ">=", "<=", " and ", " or ", "^", ""};
    std::string S = Expr(R, Depth + 1) + Ops[Pick(R, 14)] + Expr(R, Depth + 1);
    if (Chance(R, 30)) S = "(" + S + ")";
    // Adds an opening parenthesis with no matching close.
    if (Breaks(R, 5)) S = "(" + S;
    return S;
}

// These declarations are needed because Command, Item and Block call one another recursively.
std::string Block(TRng& R, int Depth);
std::string Item(TRng& R, int Depth);

// A command with arguments that fit it most of the time.
std::string Command(TRng& R, int Depth)
{
    // Picks any command from the engine's command table, so every command the engine knows can be
    // generated.
    std::string Name = FCmd[Pick(R, CmdCount)].Name;
    // Commands that belong inside a page or a table element only.
    static const std::string Inner = " TH TR TD PageTop PageBot PageBottom PSize Orientation TMargin BMargin LMargin RMargin ";
    // Draws again up to 20 times while the command belongs only inside a page or table. With Wild
    // 100, Breaks(R, 100) always holds, so the first pick stays.
    for (int i = 0; i < 20 && Inner.find(" " + Name + " ") != std::string::npos && !Breaks(R, 100); ++i)
        Name = FCmd[Pick(R, CmdCount)].Name;
    // Mixes the case of the name's letters. Lower is computed separately below, so the choice of
    // arguments does not depend on this mixing.
    if (Chance(R, 20))
        for (char& c : Name) c = static_cast<char>(Chance(R, 50) ? std::toupper(static_cast<unsigned char>(c))
                                                                   : std::tolower(static_cast<unsigned char>(c)));
    std::string S = "\\" + Name;
    const std::string Lower = [&] {
        std::string L = Name;
        for (char& c : L) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return L;
    }();
    // Adds a space 80% of the time, so arguments and blocks sometimes follow a name with nothing
    // in between.
    auto Sp = [&] { return Chance(R, 80) ? std::string(" ") : std::string(); };
    if (Lower == "query") {
        static const char* const Sql[] = {
            "select id, name from customers into a, b",
            "select id from orders where id > :p into x",
            "select l.line_no, l.quantity from order_lines l where l.order_id = :id and l.line_no <> :n into id, q",
            "select 1 into a",
            "select name from products where name like ':x' into name",
            "garbage sql here into a",
            "select id, name from customers",
            "select * from customers into a, b, x, q, id, name, total, p1, from, to, count, z9",
            "select :a, :b, :c into a",
        };
        // The query's name is followed by one of nine SQL texts. Some of those texts lack an into
        // list or have too many targets, and the closing brace is sometimes left out.
        S += " " + Ident(R) + " {" + Sql[Pick(R, 9)] + (Breaks(R, 10) ? "" : "}");
    } else if (Lower == "for") {
        S += " " + Ident(R);
        if (Chance(R, 60)) {
            S += " pars = ";
            int N = Pick(R, 4);
            for (int i = 0; i < N; ++i) S += (Chance(R, 50) ? "\\Ext " + Ident(R) : Expr(R, 3)) + " ";
        }
        // Raising ForDepth around the body lets Expr and the "%" branch below know that they are
        // inside a loop.
        ++ForDepth;
        S += Block(R, Depth + 1);
        --ForDepth;
    } else if (Lower == "set") {
        S += " " + Ident(R) + (Breaks(R, 10) ? " " : " = ") +
             (Chance(R, 50) ? "\\eval{" + Expr(R, 0) + "}" : Expr(R, 2));
    } else if (Lower == "eval") {
        S += "{" + Expr(R, 0) + (Breaks(R, 5) ? "" : "}");
    } else if (Lower == "if") {
        S += " (" + Expr(R, 0) + ")" + Sp() + Block(R, Depth + 1);
        if (Chance(R, 40)) S += " else " + Block(R, Depth + 1);
    } else if (Lower == "table") {
        S += " " + Number(R);
        int N = Pick(R, 4);
        for (int i = 0; i < N; ++i) S += ", " + Number(R);
        if (Chance(R, 50)) S += " border " + Number(R);
        if (Chance(R, 30)) S += " pad " + Number(R);
        std::string Body = "{";
        int Rows = Pick(R, 4);
        for (int r = 0; r < Rows; ++r) {
            Body += Chance(R, 20) ? "\\TH{\\TR{" : "\\TR{";
            int Cells = Pick(R, 5);
            for (int c = 0; c < Cells; ++c) Body += "\\TD" + Block(R, Depth + 2);
            // rfind searches the whole body built so far. Once any row has opened with the header
            // form, every later row has an even chance of closing with two braces.
            Body += Body.rfind("\\TH{\\TR{") != std::string::npos && Chance(R, 50) ? "}}" : "}";
        }
        S += Sp() + Body + (Breaks(R, 10) ? "" : "}");
    } else if (Lower == "box") {
        S += " " + Number(R) + (Chance(R, 50) ? " border " + Number(R) : "") +
             (Chance(R, 30) ? " pad " + Number(R) : "") + Sp() + Block(R, Depth + 1);
    } else if (Lower == "font") {
        static const char* const Faces[] = {"'Arial'", "'Times New Roman'", "'Courier New'", "'", "''", "Arial"};
        S += " " + std::string(Faces[Pick(R, 6)]) + " " + Number(R);
    } else if (Lower == "orientation") {
        static const char* const O[] = {"landscape", "portrait", "sideways", "1"};
        S += " " + std::string(O[Pick(R, 4)]);
    } else if (Lower == "%" && ForDepth == 0 && !Breaks(R, 100)) {
        S = "\\$" + Ident(R);
    } else if (Lower == "ext" || Lower == "%" || Lower == "$") {
        // Ext takes a space before its name, while "%" and "$" are followed directly by it.
        S += (Lower == "ext" ? " " : "") + Ident(R);
    } else if (Lower == "sz" || Lower == "fontsize" || Lower == "skip" || Lower == "hskip" || Lower == "vskip" ||
               Lower.find("margin") != std::string::npos) {
        S += " " + std::string(Chance(R, 20) ? "= " : "") + Number(R);
    } else if (Lower == "psize") {
        S += " " + Number(R) + " " + Number(R);
    } else if (Lower == "page") {
        static const char* const Inside[] = {"\\TMargin ", "\\BMargin ", "\\LMargin ", "\\RMargin ", "\\PSize "};
        std::string Body = "{";
        int N = Pick(R, 6);
        for (int i = 0; i < N; ++i) {
            // k 0 to 4 gives a margin or page size (PSize takes two numbers), 5 an orientation, 6
            // and 7 a header or footer block, and 8 any item.
            const int k = Pick(R, 9);
            if (k < 5) Body += std::string(Inside[k]) + Number(R) + (k == 4 ? " " + Number(R) : "") + " ";
            else if (k == 5) Body += Chance(R, 50) ? "\\Orientation landscape " : "\\Orientation portrait ";
            else if (k == 6) Body += "\\PageTop" + Block(R, Depth + 1);
            else if (k == 7) Body += "\\PageBottom" + Block(R, Depth + 1);
            else Body += Item(R, Depth + 1);
        }
        S += Sp() + Body + (Breaks(R, 5) ? "" : "}");
    } else if (Lower == "pagetop" || Lower == "pagebot" || Lower == "pagebottom" ||
               Lower == "title" || Lower == "blank" || Lower == "nobreak" || Lower == "center" || Lower == "right" ||
               Lower == "left" || Lower == "rem" || Lower == "!" || Lower == ">" || Lower == "<" || Lower == "th" ||
               Lower == "tr" || Lower == "td") {
        // Each of these commands is followed by a block of content.
        S += Sp() + Block(R, Depth + 1);
    }
    // Junk after a command's arguments tests how the engine scans text that follows them.
    if (Breaks(R, 10)) S += " " + Junk(R);
    return S + Sp();
}

// Six cases in ten give a command. Commands stop at Depth 8 and nested blocks at Depth 6; beyond
// those depths, "\/" or "{}" keeps the recursion finite.
std::string Item(TRng& R, int Depth)
{
    switch (Pick(R, 10)) {
    case 0: return Words(R);
    case 1: return Breaks(R, 100) ? Junk(R) : Words(R);
    case 2: return (Breaks(R, 100) ? "" : "\\Blank") + (Depth < 6 ? Block(R, Depth + 1) : "{}");
    case 3: return Breaks(R, 100) ? (Chance(R, 50) ? "{" : "}") : "\\/";
    default: return Depth < 8 ? Command(R, Depth) : "\\/";
    }
}

// Holds up to five items, or at most one past Depth 5, which stops the size from growing
// exponentially. The closing brace is sometimes left out.
std::string Block(TRng& R, int Depth)
{
    std::string S = "{";
    int N = Depth > 5 ? Pick(R, 2) : Pick(R, 6);
    for (int i = 0; i < N; ++i) S += Item(R, Depth);
    if (!Breaks(R, 4)) S += "}";
    return S;
}

// Assembles a script in five steps: the declarations when Wild is under 50, an optional page
// setup, an optional deep nest, items up to MaxBytes, and an optional repetition.
std::string Generated(TRng& R, int MaxBytes)
{
    std::string S;
    if (Wild < 50) {
        // Every name a script uses is a query and a variable.
        static const char* const Sql[] = {"select id, name from customers into ", "select id, order_date from orders into ",
                                          "select name, price from products into "};
        // Each name gets a \SET and a \Query, and the query's into list takes two random names
        // from the same set.
        for (const char* Name : {"a", "b", "x", "q", "id", "name", "total", "p1", "from", "to", "count", "z9"}) {
            S += "\\SET " + std::string(Name) + " = " + std::to_string(Pick(R, 100)) + "\r\n";
            S += "\\Query " + std::string(Name) + " {" + Sql[Pick(R, 3)] + Ident(R) + ", " + Ident(R) + "}\r\n";
        }
    }
    // Heavy pages are 20 to 119 units on each side with margins of 0 to 14, so a few words already
    // fill a page.
    if (Heavy)
        S += "\\Page{\\PSize " + std::to_string(20 + Pick(R, 100)) + " " + std::to_string(20 + Pick(R, 100)) +
             " \\TMargin " + std::to_string(Pick(R, 15)) + " \\BMargin " + std::to_string(Pick(R, 15)) +
             " \\LMargin " + std::to_string(Pick(R, 15)) + " \\RMargin " + std::to_string(Pick(R, 15)) +
             (Chance(R, 50) ? " \\PageTop" + Block(R, 4) : "") + (Chance(R, 50) ? " \\PageBottom" + Block(R, 4) : "") +
             "}\r\n";
    else if (Chance(R, 40))
        S += "\\Page{\\PageTop" + Block(R, 4) + " \\PageBottom" + Block(R, 4) + "}\r\n";
    if (Heavy && Chance(R, 20)) {
        // A deep nest of keep-together groups, each on a line of its own,
        // around content longer than a page.
        static const char* const Open[] = {"\\Blank{", "\\Box 150 {", "\\TABLE 140 {\\TR{\\TD{",
                                           "\\TABLE 140 {\\TH{\\TR{\\TD{h}}}\\TR{\\TD{"};
        static const char* const Close[] = {"}", "}", "}}}", "}}}"};
        // Kinds records each opening, so that the closings below come back in reverse order and
        // nest correctly.
        std::vector<int> Kinds;
        // One to sixty groups, each opened after "x \/" so that it starts on a line of its own.
        const int Depth = 1 + Pick(R, 60);
        for (int i = 0; i < Depth; ++i) {
            Kinds.push_back(Pick(R, 4));
            S += "x \\/ " + std::string(Open[Kinds.back()]);
        }
        for (int i = 0; i < 300 + Pick(R, 3000); ++i) S += "word ";
        for (auto It = Kinds.rbegin(); It != Kinds.rend(); ++It) S += Close[*It];
    }
    int N = 1 + Pick(R, 30);
    // The size is checked before each item is added, so the script can pass MaxBytes by one item.
    // The earlier parts are not capped at all.
    for (int i = 0; i < N && static_cast<int>(S.size()) < MaxBytes; ++i) S += Item(R, 0);
    // Repetition makes the slow paths show.
    if (Chance(R, 10)) {
        // The start of the repeated part can equal the size, which makes the part empty; otherwise
        // up to ten copies are added while the script is under MaxBytes.
        std::string Part = S.substr(static_cast<size_t>(Pick(R, static_cast<int>(S.size()) + 1)));
        for (int i = 0; i < 10 && static_cast<int>(S.size()) < MaxBytes; ++i) S += Part;
    }
    return S;
}

// Applies one to eight edits at random positions, each touching up to 59 bytes. At may equal the
// size, so an insert can land at the end, and erase and substr stop at the end of the text.
std::string Mutated(TRng& R, const std::string& Base, int MaxBytes)
{
    std::string S = Base;
    int N = 1 + Pick(R, 8);
    for (int i = 0; i < N; ++i) {
        const size_t At = S.empty() ? 0 : static_cast<size_t>(R() % (S.size() + 1));
        const size_t Len = static_cast<size_t>(Pick(R, 60));
        switch (Pick(R, 6)) {
        case 0: S.erase(At, Len); break;
        case 1: S.insert(At, S.substr(At, Len)); break;
        case 2: S.insert(At, Command(R, 2)); break;
        case 3: S.insert(At, Junk(R)); break;
        case 4:
            // The modulo keeps the index in range when At equals the size.
            if (!S.empty()) S[At % S.size()] = "{}\\ 0123456789#\r\n"[Pick(R, 17)];
            break;
        default: {
            // Copies a slice from a different place than the insertion point, unlike case 1.
            const size_t From = S.empty() ? 0 : static_cast<size_t>(R() % S.size());
            S.insert(At, S.substr(From, Len));
        }
        }
    }
    // With the default MaxBytes of 4000, a mutated script is cut to 16000 bytes.
    if (static_cast<int>(S.size()) > 4 * MaxBytes) S.resize(static_cast<size_t>(4 * MaxBytes));
    return S;
}

// Reads the whole file as bytes. A path that cannot be opened gives an empty string.
std::string FileText(const std::string& Path)
{
    std::ifstream F(Path, std::ios::binary);
    std::stringstream S;
    S << F.rdbuf();
    return S.str();
}

// The second field of statm is the resident size in pages. With 4096-byte pages, 262144 pages
// times 4 KiB, divided by 1024, gives 1024 MB. A missing file reads as 0.
long RssMb()
{
    std::ifstream F("/proc/self/statm");
    long Pages = 0, Rss = 0;
    F >> Pages >> Rss;
    return Rss * (sysconf(_SC_PAGESIZE) / 1024) / 1024;
}

// The watchdog's view of the run in progress.
std::atomic<long long> RunStartMs{0}; // 0: no run
// OutDir and CurrentFile are set before the watchdog thread starts and are not changed afterwards.
// RunStartMs, Stop and CurrentSeed are atomic because both threads touch them.
std::atomic<bool> Stop{false};
std::string CurrentFile;
std::string OutDir;
std::atomic<unsigned long long> CurrentSeed{0};

// Uses the steady clock, so the differences the watchdog takes are not affected by changes to the
// wall clock.
long long NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Writes the script as OUT/Kind-SEED.qrs and reports the file on stderr.
void Keep(const char* Kind, const std::string& Script)
{
    const std::string Name = OutDir + "/" + Kind + "-" + std::to_string(CurrentSeed.load()) + ".qrs";
    std::ofstream(Name, std::ios::binary) << Script;
    std::fprintf(stderr, "fuzz: %s: seed %llu kept as %s (%zu bytes)\n", Kind, CurrentSeed.load(), Name.c_str(),
                 Script.size());
}

// Reads the script back from current.qrs, which main writes before each run, because the watchdog
// thread has no other copy of it.
void KeepCurrent(const char* Kind)
{
    Keep(Kind, FileText(CurrentFile));
}

// Checks every 50 ms during a run. Past Seconds it raises ThreadExcepted; past five times Seconds,
// or when memory passes MemMb, it keeps the script and leaves at once. With --time 2, the flag
// goes up at 2000 ms and the exit comes at 10000 ms.
void Watchdog(double Seconds, long MemMb)
{
    while (!Stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const long long Start = RunStartMs;
        // Between runs, both the time checks and the memory check are skipped.
        if (Start == 0) continue;
        const long long Ms = NowMs() - Start;
        if (Ms > Seconds * 1000) ThreadExcepted = true;
        if (Ms > Seconds * 5000) {
            KeepCurrent("hang");
            std::fflush(stderr);
            // _exit ends the process without running destructors or joining threads, so a run that
            // is stuck cannot hold up the exit.
            _exit(3);
        }
        if (RssMb() > MemMb) {
            KeepCurrent("memory");
            std::fflush(stderr);
            _exit(3);
        }
    }
}

// An option that takes a value uses the next argument, or an empty string when it is the last one,
// which atof and atoi read as 0. The first two bare arguments are the seed and the count; a third
// makes the call fail.
bool ParseArgs(int argc, char** argv, TOptions& O)
{
    int Pos = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string A = argv[i];
        auto Next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (A == "--db") O.Db = Next();
        else if (A == "--examples") O.Examples = Next();
        else if (A == "--out") O.Out = Next();
        else if (A == "--time") O.Time = std::atof(Next().c_str());
        else if (A == "--mem") O.Mem = std::atol(Next().c_str());
        else if (A == "--max") O.MaxBytes = std::atoi(Next().c_str());
        else if (A == "-v") O.Verbose = true;
        else if (A == "--file") O.File = Next();
        else if (Pos == 0 && ++Pos) O.Seed = std::strtoull(A.c_str(), nullptr, 10);
        else if (Pos == 1 && ++Pos) O.Count = std::atoi(A.c_str());
        else return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    TOptions O;
    if (!ParseArgs(argc, argv, O)) {
        std::fprintf(stderr, "usage: fuzz_scripts SEED COUNT [--db FILE] [--examples DIR] [--out DIR] "
                             "[--time SEC] [--mem MB] [--max BYTES] [--file SCRIPT] [-v]\n");
        return 1;
    }
    // QtSql finds its drivers through the application object, so it must exist before the database
    // session is created.
    QCoreApplication App(argc, argv);
    OutDir = O.Out;
    std::filesystem::create_directories(OutDir);
    CurrentFile = OutDir + "/current.qrs";

    std::vector<std::string> Bases;
    // Only .qrs files directly inside the directory are used as bases for mutation.
    if (!O.Examples.empty())
        for (const auto& E : std::filesystem::directory_iterator(O.Examples))
            if (E.path().extension() == ".qrs") {
                Bases.push_back(FileText(E.path().string()));
            }

    long Messages = 0;
    const bool Verbose = O.Verbose;
    // The sink counts every message, and with -v it shows each message's first line. Messages
    // lives until the end of main, so capturing it by reference is sound.
    SetMessageSink([&Messages, Verbose](const std::string& S) {
        ++Messages;
        if (Verbose) std::fprintf(stderr, "message: %s\n", S.substr(0, S.find('\n')).c_str());
    });
    TFixedCanvas Canvas;
    Canvas.Font().SetPixelsPerInch(254);
    TNullPrinter Prn;
    Printer = &Prn;
    TFuzzHost Host;
    Host.Db = O.Db;
    TQtDatabaseSession Session;
    // Without --db, Factory stays empty and the host's CreateQuery throws "no database", so query
    // commands take their error path.
    if (!O.Db.empty()) Host.Factory = [&Session](const std::string& Name) { return Session.CreateQuery(Name); };

    // The watchdog starts only after OutDir and CurrentFile are set, because it reads both.
    std::thread Dog(Watchdog, O.Time, O.Mem);
    // Owns the script, which the scanner keeps pointing into after the run.
    TReportRun Run;
    int Slow = 0;
    long long TotalPages = 0;
    for (int n = 0; n < O.Count; ++n) {
        // Each script depends only on its own seed and the options, so the script kept for seed S
        // is made again by "fuzz_scripts S 1" with the same options.
        const unsigned long long Seed = O.Seed + static_cast<unsigned long long>(n);
        CurrentSeed = Seed;
        TRng R(Seed);
        // Half the scripts break the grammar at full rate; the rest have Wild 0 to 9, a tenth of
        // the rate or less.
        Wild = Chance(R, 50) ? 100 : Pick(R, 10);
        Heavy = Chance(R, 30);
        const std::string Script = !O.File.empty() ? FileText(O.File)
                 : !Bases.empty() && Chance(R, 40) ? Mutated(R, Bases[static_cast<size_t>(Pick(R, static_cast<int>(Bases.size())))], O.MaxBytes)
                                                : Generated(R, O.MaxBytes);
        {
            // The file is complete on disk before the run starts, so a crash leaves the script
            // that caused it in place.
            std::ofstream(CurrentFile, std::ios::binary | std::ios::trunc) << Script;
        }
        if (O.Verbose) std::fprintf(stderr, "fuzz: seed %llu, %zu bytes, wild %d%s\n", Seed, Script.size(), Wild, Heavy ? ", heavy" : "");
        Run.SetScript(Script);
        TReportRun::Reset();
        // Seed % 7 shifts which values the host answers for each name, and clearing the turns
        // makes each script start every name's sequence afresh.
        Host.Reset(static_cast<unsigned>(Seed % 7));
        // Setting RunStartMs starts the watchdog's clock for this run.
        RunStartMs = NowMs();
        const bool Cancelled = Run.Run(&Canvas, &Host).Cancelled;
        if (Cancelled && O.Verbose) std::fprintf(stderr, "fuzz: cancelled after %lld ms\n", NowMs() - RunStartMs);
        // The output stages: dumps, a preview of every page, print jobs.
        if (!Cancelled) {
            // The ranges include empty, reversed, zero, repeated, open-ended and non-numeric
            // texts, so that page range errors are tested too.
            static const char* const Ranges[] = {"", "1", "2-1", "1-999999999", "0", "3,1,1", "x", "-", "1 2 3"};
            OutputStages(Canvas, Prn, Ranges[Pick(R, 9)], static_cast<TPageRangeFilter>(Pick(R, 3)));
            const int Count = TReportRun::PageCount();
            TotalPages += Count;
        }
        // ImgList can be null, for example after an error early in the run, so it is checked
        // before use.
        if (O.Verbose) std::fprintf(stderr, "fuzz: %d pages, %d images\n", ImgList ? PageCountOf(*ImgList) : 0, ImgList ? ImgList->Count() : 0);
        // The elapsed time includes the output stages, not only the layout.
        const long long Ms = NowMs() - RunStartMs;
        // Setting RunStartMs back to 0 stops the watchdog's time and memory checks until the next
        // run.
        RunStartMs = 0;
        // A run counts as slow when it was cancelled, when the watchdog raised the flag, or when
        // it took longer than --time seconds overall.
        if (Cancelled || ThreadExcepted || Ms > O.Time * 1000) {
            ++Slow;
            Keep("slow", Script);
        }
        // The flag is cleared so that it does not carry over into the next run.
        ThreadExcepted = false;
    }
    // The watchdog sees Stop within 50 ms, so the join returns promptly.
    Stop = true;
    Dog.join();
    std::printf("fuzz: seeds %llu..%llu: %d scripts, %d slow, %lld pages, %ld messages\n", O.Seed,
                O.Seed + static_cast<unsigned long long>(O.Count) - 1, O.Count, Slow, TotalPages, Messages);
    // The status is 2 when any run was slow and 0 otherwise; 1 comes from bad arguments and 3 from
    // the watchdog.
    return Slow ? 2 : 0;
}
