// The quillet command: runs a report script headless and writes what was
// asked for (dumps, PDF, PNG pages, a printed job). Every message the engine
// shows goes to standard error; the dumps go to standard output, in UTF-8.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTransform>
#include <QtGlobal>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "canvas.h"
#include "cp1251.h"
#include "diagnostics.h"
#include "genutils.h"
#include "host.h"
#include "imgelems.h"
#include "qtcanvas.h"
#include "qtdatabase.h"
#include "qstrings.h"
#include "qtoutput.h"
#include "run.h"

using namespace quillet;

#ifndef QUILLET_VERSION
#define QUILLET_VERSION "0"
#endif

namespace {

enum class TEncoding { Auto, Utf8, Cp1251 };
enum class TMetrics { Fonts, Fixed };

struct TOptions {
    std::string ScriptFile;
    bool Help = false;
    bool Version = false;
    bool DumpTree = false;
    bool DumpImages = false;
    TMetrics Metrics = TMetrics::Fonts;
    int Dpi = 600;
    int Lang = 0;
    TEncoding Encoding = TEncoding::Utf8;
    std::string Database;
    // External values by name, in the order given.
    std::vector<std::pair<std::string, std::string>> Ext;
    int Precision = -1; // -1: the engine's default
    std::string PdfFile;
    bool PrintJob = false;
    std::string PrinterName;
    std::string Pages; // range text, as Print takes it
    TPageRangeFilter Filter = prfAll;
    std::string PngDir;
    int Scale = 100;
    // Outputs are written even after an error (the status still tells it).
    bool KeepGoing = false;
    std::string Title; // empty: the engine's own
    int Copies = 0;    // 0: not asked for
    std::string Duplex;
    int MaxPages = TReportRun::DefaultMaxPages;
    long long MaxPagePixels = DefaultMaxPagePixels;
    int StatementTimeout = 0; // seconds; 0: none
};

// Applies an option's value (nullptr for an option without one); false with
// Err set when the value is unusable.
using TApply = bool (*)(TOptions& O, const char* Value, std::string& Err);

struct TOptionDef {
    const char* Name;
    const char* Arg; // nullptr: takes no value
    const char* Help;
    TApply Apply;
};

bool ParseLong(const char* S, long long Lo, long long Hi, long long& Out)
{
    errno = 0;
    char* End = nullptr;
    const long long V = std::strtoll(S, &End, 10);
    if (errno || End == S || *End || V < Lo || V > Hi) return false;
    Out = V;
    return true;
}

bool ParseInt(const char* S, int Lo, int Hi, int& Out)
{
    errno = 0;
    char* End = nullptr;
    const long V = std::strtol(S, &End, 10);
    if (errno || End == S || *End || V < Lo || V > Hi) return false;
    Out = static_cast<int>(V);
    return true;
}

// Where S stops being UTF-8, for the message that refuses it.
std::string InvalidUtf8(const std::string& S)
{
    size_t I = 0;
    while (I < S.size() && (static_cast<unsigned char>(S[I]) < 0x80 || CharLen(S, I) > 1))
        I += static_cast<size_t>(CharLen(S, I));
    return "invalid UTF-8 at byte " + std::to_string(I + 1);
}

bool SetDatabase(TOptions& O, const char* V, std::string& Err)
{
    if (!IsValidUtf8(V)) return Err = "--db: " + InvalidUtf8(V), false;
    O.Database = V;
    return true;
}

bool AddExt(TOptions& O, const QString& Name, const QString& Value, const std::string& Where, std::string& Err)
{
    if (Name.isEmpty()) return Err = Where + ": an external value needs a name", false;
    O.Ext.emplace_back(ToEngine(Name), ToEngine(Value));
    return true;
}

// A JSON object whose members are strings or lists of strings: each string is
// one value of the member's name, as if given with --ext in that order.
bool ReadExtFile(TOptions& O, const char* Path, std::string& Err)
{
    const std::string Where = std::string("--ext-file ") + Path;
    QFile F(QString::fromLocal8Bit(Path));
    if (!F.open(QIODevice::ReadOnly)) return Err = Where + ": " + F.errorString().toStdString(), false;
    QJsonParseError Parse{};
    const QJsonDocument Doc = QJsonDocument::fromJson(F.readAll(), &Parse);
    if (Parse.error != QJsonParseError::NoError)
        return Err = Where + ": " + Parse.errorString().toStdString() + " at offset " + std::to_string(Parse.offset), false;
    if (!Doc.isObject()) return Err = Where + ": the file must hold one JSON object of names and values", false;
    const QJsonObject Obj = Doc.object();
    for (auto It = Obj.begin(); It != Obj.end(); ++It) {
        const std::string Member = Where + ", \"" + It.key().toStdString() + "\"";
        const QJsonValue V = It.value();
        if (V.isString()) {
            if (!AddExt(O, It.key(), V.toString(), Member, Err)) return false;
            continue;
        }
        const QJsonArray A = V.toArray();
        bool Strings = V.isArray() && !A.isEmpty();
        for (const QJsonValue& E : A) Strings = Strings && E.isString();
        if (!Strings) return Err = Member + ": a value must be a string or a non-empty list of strings", false;
        for (const QJsonValue& E : A)
            if (!AddExt(O, It.key(), E.toString(), Member, Err)) return false;
    }
    return true;
}

const TOptionDef Options[] = {
    {"--help", nullptr, "show this text and exit",
     [](TOptions& O, const char*, std::string&) { return O.Help = true; }},
    {"--version", nullptr, "show the version and exit",
     [](TOptions& O, const char*, std::string&) { return O.Version = true; }},
    {"--dump-tree", nullptr, "print the program tree, two blanks of indent per level",
     [](TOptions& O, const char*, std::string&) { return O.DumpTree = true; }},
    {"--dump-images", nullptr, "print the laid-out image elements, one per line",
     [](TOptions& O, const char*, std::string&) { return O.DumpImages = true; }},
    {"--metrics", "fonts|fixed", "measure text with the installed fonts (default) or with fixed metrics",
     [](TOptions& O, const char* V, std::string& Err) {
         if (std::strcmp(V, "fonts") == 0) O.Metrics = TMetrics::Fonts;
         else if (std::strcmp(V, "fixed") == 0) O.Metrics = TMetrics::Fixed;
         else return Err = "--metrics takes fonts or fixed", false;
         return true;
     }},
    {"--dpi", "N", "device pixels per inch of the layout (default 600)",
     [](TOptions& O, const char* V, std::string& Err) {
         // The printer the report is laid out for takes no other resolution.
         if (ParseInt(V, 72, 4800, O.Dpi)) return true;
         return Err = "--dpi takes a whole number from 72 to 4800", false;
     }},
    {"--lang", "en|ru", "language of the messages (default en)",
     [](TOptions& O, const char* V, std::string& Err) {
         if (std::strcmp(V, "en") == 0) O.Lang = 0;
         else if (std::strcmp(V, "ru") == 0) O.Lang = 1;
         else return Err = "--lang takes en or ru", false;
         return true;
     }},
    {"--encoding", "utf-8|cp1251|auto", "encoding of the script file (default utf-8; auto: valid UTF-8 is UTF-8, else cp1251)",
     [](TOptions& O, const char* V, std::string& Err) {
         if (std::strcmp(V, "utf-8") == 0 || std::strcmp(V, "utf8") == 0) O.Encoding = TEncoding::Utf8;
         else if (std::strcmp(V, "cp1251") == 0) O.Encoding = TEncoding::Cp1251;
         else if (std::strcmp(V, "auto") == 0) O.Encoding = TEncoding::Auto;
         else return Err = "--encoding takes utf-8, cp1251 or auto", false;
         return true;
     }},
    {"--db", "NAME",
     "the database the script's queries read: a connection name, a PostgreSQL URI "
     "(postgresql://user@host:port/db) or an SQLite file, which must exist",
     SetDatabase},
    {"--ext", "NAME=VALUE",
     "a value for the external value NAME (letter case ignored); given several times, the values "
     "are answered in turn, each telling that more follow until the last",
     [](TOptions& O, const char* V, std::string& Err) {
         // Bytes that are not UTF-8 would reach the report as U+FFFD.
         if (!IsValidUtf8(V)) return Err = "--ext: " + InvalidUtf8(V), false;
         const QString S = QString::fromUtf8(V);
         const qsizetype Eq = S.indexOf(QLatin1Char('='));
         if (Eq < 0) return Err = "--ext takes NAME=VALUE", false;
         return AddExt(O, S.left(Eq), S.mid(Eq + 1), "--ext", Err);
     }},
    {"--ext-file", "FILE.json",
     "external values from a JSON object whose members are strings or lists of strings",
     [](TOptions& O, const char* V, std::string& Err) { return ReadExtFile(O, V, Err); }},
    {"--precision", "N", "decimals to which \\EVAL and conditions round (default 5)",
     [](TOptions& O, const char* V, std::string& Err) {
         if (ParseInt(V, 0, 18, O.Precision)) return true;
         return Err = "--precision takes a whole number from 0 to 18", false;
     }},
    {"--pdf", "FILE", "print the selected pages into a PDF file",
     [](TOptions& O, const char* V, std::string&) { return O.PdfFile = V, true; }},
    {"--print", nullptr, "print the selected pages on the default printer queue",
     [](TOptions& O, const char*, std::string&) { return O.PrintJob = true; }},
    {"--printer", "NAME", "print the selected pages on the printer queue NAME",
     [](TOptions& O, const char* V, std::string&) { return O.PrinterName = V, O.PrintJob = true; }},
    {"--pages", "RANGE", "select pages: numbers and ranges, e.g. \"1,3 5-7\" (default all)",
     [](TOptions& O, const char* V, std::string& Err) {
         if (!O.Pages.empty()) return Err = "--pages and --page select pages twice", false;
         O.Pages = V;
         return true;
     }},
    {"--page", "N", "select page N alone",
     [](TOptions& O, const char* V, std::string& Err) {
         int N = 0;
         if (!ParseInt(V, 1, 2147483647, N)) return Err = "--page takes a page number from 1", false;
         if (!O.Pages.empty()) return Err = "--pages and --page select pages twice", false;
         O.Pages = std::to_string(N);
         return true;
     }},
    {"--odd", nullptr, "of the selected pages only the odd ones",
     [](TOptions& O, const char*, std::string& Err) {
         if (O.Filter == prfEven) return Err = "--odd and --even exclude each other", false;
         return O.Filter = prfOdd, true;
     }},
    {"--even", nullptr, "of the selected pages only the even ones",
     [](TOptions& O, const char*, std::string& Err) {
         if (O.Filter == prfOdd) return Err = "--odd and --even exclude each other", false;
         return O.Filter = prfEven, true;
     }},
    {"--png", "DIR", "write each selected page as DIR/page-N.png, drawn as the preview draws it",
     [](TOptions& O, const char* V, std::string&) { return O.PngDir = V, true; }},
    {"--scale", "PERCENT", "size of the PNG pages: PERCENT of 96 pixels per inch (default 100)",
     [](TOptions& O, const char* V, std::string& Err) {
         if (ParseInt(V, 1, 1000, O.Scale)) return true;
         return Err = "--scale takes a whole number from 1 to 1000", false;
     }},
    {"--title", "TEXT", "the document's name: the PDF's title and the print job's name (default \"Database Report\")",
     [](TOptions& O, const char* V, std::string& Err) {
         if (!IsValidUtf8(V)) return Err = "--title: " + InvalidUtf8(V), false;
         return O.Title = V, true;
     }},
    {"--copies", "N", "copies of the print job (--print or --printer only; default 1)",
     [](TOptions& O, const char* V, std::string& Err) {
         if (ParseInt(V, 1, 999, O.Copies)) return true;
         return Err = "--copies takes a whole number from 1 to 999", false;
     }},
    {"--duplex", "long|short|off", "two-sided printing, turned on the long or the short edge (--print or --printer only)",
     [](TOptions& O, const char* V, std::string& Err) {
         if (std::strcmp(V, "long") != 0 && std::strcmp(V, "short") != 0 && std::strcmp(V, "off") != 0)
             return Err = "--duplex takes long, short or off", false;
         return O.Duplex = V, true;
     }},
    {"--keep-going", nullptr,
     "write the outputs of a run that had errors, with what was laid out (the exit status is still 3)",
     [](TOptions& O, const char*, std::string&) { return O.KeepGoing = true; }},
    {"--max-pages", "N", "stop a report that lays out more than N pages (default 1000000)",
     [](TOptions& O, const char* V, std::string& Err) {
         if (ParseInt(V, 1, 2147483647, O.MaxPages)) return true;
         return Err = "--max-pages takes a whole number from 1", false;
     }},
    {"--max-page-pixels", "N",
     "refuse a PNG page image of more than N pixels (default 268435456, 16384 x 16384)",
     [](TOptions& O, const char* V, std::string& Err) {
         // A QImage holds at most 2 GiB: 4 bytes a pixel.
         if (ParseLong(V, 1, (1LL << 31) / 4 - 1, O.MaxPagePixels)) return true;
         return Err = "--max-page-pixels takes a whole number from 1 to 536870911", false;
     }},
    {"--statement-timeout", "SEC",
     "cancel an SQL statement that runs longer than SEC seconds, ending the run (default: no limit)",
     [](TOptions& O, const char* V, std::string& Err) {
         if (ParseInt(V, 1, 86400, O.StatementTimeout)) return true;
         return Err = "--statement-timeout takes a whole number of seconds from 1 to 86400", false;
     }},
};

std::string HelpText()
{
    std::string S =
        "Usage: quillet SCRIPT [options]\n"
        "Runs a Quillet report script headless.\n"
        "\n"
        "Options:\n";
    for (const TOptionDef& O : Options) {
        std::string Head = std::string("  ") + O.Name + (O.Arg ? std::string(" ") + O.Arg : "");
        if (Head.size() < 30) Head.resize(30, ' ');
        else Head += "\n" + std::string(30, ' ');
        S += Head + O.Help + "\n";
    }
    S += "\nExit status:\n"
         "  0    the report ran without any error and every output was written\n"
         "  1    unusable arguments or an unreadable script\n"
         "  2    an output could not be written (an older file of its name stays as it was)\n"
         "  3    the script, its data (SQL, database, external values) or the run had an error:\n"
         "       nothing is written unless --keep-going is given\n"
         "  130  stopped by Ctrl-C (SIGINT), 143 stopped by SIGTERM: nothing is written,\n"
         "       a file begun is removed\n"
         "Messages go to standard error; notices that are no error leave the status alone.\n"
         "QUILLET_QT_MESSAGES=1 shows Qt's own messages as Qt writes them.\n";
    return S;
}

const TOptionDef* FindOption(const std::string& Name)
{
    for (const TOptionDef& O : Options)
        if (Name == O.Name) return &O;
    return nullptr;
}

// Fills O from the arguments; false with Err set when they are unusable.
bool ParseArgs(int argc, char** argv, TOptions& O, std::string& Err)
{
    for (int i = 1; i < argc; ++i) {
        std::string A = argv[i];
        if (A.size() > 2 && A.compare(0, 2, "--") == 0) {
            std::string Name = A;
            const char* Value = nullptr;
            std::string Inline;
            if (size_t Eq = A.find('='); Eq != std::string::npos) {
                Name = A.substr(0, Eq);
                Inline = A.substr(Eq + 1);
            }
            const TOptionDef* Def = FindOption(Name);
            if (!Def) return Err = "unknown option " + Name, false;
            if (Def->Arg) {
                if (A.find('=') != std::string::npos) Value = Inline.c_str();
                else if (i + 1 < argc) Value = argv[++i];
                else return Err = Name + " needs a value (" + Def->Arg + ")", false;
            } else if (A.find('=') != std::string::npos) {
                return Err = Name + " takes no value", false;
            }
            if (!Def->Apply(O, Value, Err)) return false;
        } else if (O.ScriptFile.empty()) {
            O.ScriptFile = A;
        } else {
            return Err = "more than one script: " + O.ScriptFile + " and " + A, false;
        }
    }
    if (!O.Help && !O.Version && O.ScriptFile.empty()) return Err = "no script given", false;
    // A PDF has neither: asked for without a printer, they would be lost.
    if (!O.PrintJob && O.Copies) return Err = "--copies applies to a print job (--print or --printer)", false;
    if (!O.PrintJob && !O.Duplex.empty()) return Err = "--duplex applies to a print job (--print or --printer)", false;
    return true;
}

// The script as the component gets it: the file's lines, each followed by
// CR LF, in UTF-8.
bool ReadScript(const TOptions& O, std::string& Script, std::string& Err)
{
    std::ifstream F(O.ScriptFile, std::ios::binary);
    if (!F) return Err = "cannot read " + O.ScriptFile + ": " + std::strerror(errno), false;
    std::ostringstream Buf;
    Buf << F.rdbuf();
    if (F.bad()) return Err = "cannot read " + O.ScriptFile, false;
    std::string Raw = Buf.str();

    bool Utf8 = O.Encoding == TEncoding::Utf8 || (O.Encoding == TEncoding::Auto && IsValidUtf8(Raw));
    if (Utf8) {
        if (!IsValidUtf8(Raw))
            return Err = O.ScriptFile + ": " + InvalidUtf8(Raw) +
                         " (a script in code page 1251 reads with --encoding cp1251 or auto)", false;
        if (Raw.compare(0, 3, "\xEF\xBB\xBF") == 0) Raw.erase(0, 3);
    } else {
        Raw = Cp1251ToUtf8(Raw);
    }

    // Lines end at CR LF, LF or CR; a last line without an end still counts.
    Script.clear();
    Script.reserve(Raw.size() + Raw.size() / 16);
    size_t i = 0;
    while (i < Raw.size()) {
        size_t j = i;
        while (j < Raw.size() && Raw[j] != '\r' && Raw[j] != '\n') ++j;
        Script.append(Raw, i, j - i);
        Script += "\r\n";
        if (j < Raw.size() && Raw[j] == '\r' && j + 1 < Raw.size() && Raw[j + 1] == '\n') ++j;
        i = j + 1;
    }
    return true;
}

// Engine text to the terminal: UTF-8 with plain line feeds.
std::string ToTerminal(const std::string& S)
{
    return TerminalText(S);
}

void ShowOnStderr(const std::string& S)
{
    std::string Out = ToTerminal(S) + "\n";
    std::fwrite(Out.data(), 1, Out.size(), stderr);
    std::fflush(stderr);
}

class TStdoutLines : public TStrings {
public:
    void Clear() override {}
    void Add(const std::string& S) override
    {
        std::string Out = ToTerminal(S) + "\n";
        std::fwrite(Out.data(), 1, Out.size(), stdout);
    }
};

// The database named on the command line and the external values of --ext
// and --ext-file. A name with several values answers them in turn, telling
// that more follow until the last, and then starts again. A name without a
// value is an error of the run.
class TCliHost : public TReportHost {
public:
    TCliHost(std::string Database, const std::vector<std::pair<std::string, std::string>>& Ext, std::string Folder,
             int StatementTimeoutMs)
        : FDatabase(std::move(Database)), FFolder(std::move(Folder))
    {
        FSession.setStatementTimeout(StatementTimeoutMs);
        for (const auto& [Name, Value] : Ext) {
            std::string Key = Name;
            FExt[tolower(Key)].Values.push_back(Value);
        }
    }
    bool ExtFunction(const std::string& ExtName, std::string& Data, bool& MoreValues) override
    {
        MoreValues = false;
        std::string Key = ExtName;
        auto It = FExt.find(tolower(Key));
        if (It == FExt.end()) {
            // An error, told once a name; Data goes back as it came.
            if (FUnknown.insert(Key).second)
                ShowMessageSync("No value given for the external value \"" + ExtName + "\": give it with --ext " +
                                ExtName + "=VALUE (or in --ext-file)");
            return false;
        }
        TValues& V = It->second;
        Data = V.Values[V.Next];
        V.Next = (V.Next + 1) % V.Values.size();
        MoreValues = V.Next != 0;
        return true;
    }
    std::string DatabaseName() const override { return FDatabase; }
    std::unique_ptr<TQuery> CreateQuery(const std::string& Database) override
    {
        return FSession.CreateQuery(Database);
    }
    // Pictures are found beside the script.
    std::string BaseFolder() const override { return FFolder; }
    void PageFinal(int PageNo) override
    {
        if (OnPageFinal) OnPageFinal(PageNo);
    }
    std::function<void(int)> OnPageFinal;

private:
    struct TValues {
        std::vector<std::string> Values;
        size_t Next = 0;
    };
    std::string FDatabase;
    std::string FFolder;
    std::map<std::string, TValues> FExt; // by lower-case name
    std::set<std::string> FUnknown;
    TQtDatabaseSession FSession;
};

// Qt's own warnings, which would otherwise reach standard error raw and
// tell a fault a second time in words that are not ours. The faults that
// our messages already tell (a PDF or PNG that cannot be written, a database
// statement that failed) are dropped; anything else Qt has to say is shown
// once, as a notice. QUILLET_QT_MESSAGES=1 shows all of them as Qt wrote them.
void QtMessages(QtMsgType Type, const QMessageLogContext&, const QString& Msg)
{
    static const bool Raw = qEnvironmentVariableIntValue("QUILLET_QT_MESSAGES") == 1;
    if (Raw || Type == QtFatalMsg) {
        std::fprintf(stderr, "Qt: %s\n", qPrintable(Msg));
        if (Type == QtFatalMsg) std::abort();
        return;
    }
    if (Type == QtDebugMsg || Type == QtInfoMsg) return;
    static const char* const Told[] = {
        "QPainter::begin", "QPainter::end", "libpng", "QPdfWriter", "QPrintEngine", "QPrinter", "QSaveFile",
        "QFile::", "Unable to free statement", "QSqlQuery", "QSqlDatabasePrivate::removeDatabase", "QPSQL",
    };
    for (const char* T : Told)
        if (Msg.contains(QLatin1String(T))) return;
    static std::set<QString> Shown;
    if (!Shown.insert(Msg).second) return;
    ShowWarningSync("Note from Qt: " + ToEngine(Msg.trimmed()));
}

// Ctrl-C and SIGTERM. Both signals are blocked in every thread and taken by
// one thread of their own with sigwait, so that nothing runs in a signal
// handler: the watcher sets the engine's cancel flag, and the run, the
// output stage and whatever else looks at the flag stop where they are and
// leave nothing half-written. A second signal ends the process at once.
class TSignalWatch {
public:
    // Must be made before any other thread starts, so that they all inherit
    // the blocked signals.
    TSignalWatch()
    {
        sigemptyset(&FSet);
        sigaddset(&FSet, SIGINT);
        sigaddset(&FSet, SIGTERM);
        sigaddset(&FSet, SIGUSR2); // the watcher's own end
        pthread_sigmask(SIG_BLOCK, &FSet, nullptr);
        FThread = std::thread([this] { Watch(); });
    }
    ~TSignalWatch()
    {
        pthread_kill(FThread.native_handle(), SIGUSR2);
        FThread.join();
    }
    TSignalWatch(const TSignalWatch&) = delete;
    TSignalWatch& operator=(const TSignalWatch&) = delete;

    // Called on the watching thread right after a signal has set the cancel
    // flag: the place to interrupt what does not look at the flag (a
    // statement running on the database). Set it before the run starts.
    void setOnCancel(std::function<void()> F) { FOnCancel = std::move(F); }
    // The signal that stopped the process, or 0.
    int signal() const { return FSignal; }
    bool isCancelled() const { return FSignal != 0; }
    // The exit status of a process stopped by the signal: 128 + its number.
    int exitStatus() const { return 128 + FSignal; }

private:
    void Watch()
    {
        for (;;) {
            int Sig = 0;
            if (sigwait(&FSet, &Sig) != 0) continue;
            if (Sig == SIGUSR2) return;
            if (FSignal != 0) _exit(128 + Sig); // asked twice: no more waiting
            FSignal = Sig;
            ThreadExcepted = true;
            if (FOnCancel) FOnCancel();
        }
    }

    sigset_t FSet;
    std::atomic<int> FSignal{0};
    std::function<void()> FOnCancel;
    std::thread FThread;
};

// The printer as the output stage drives it: a cancel stops the document at
// its next page or at its end, and the printer then aborts it, removing the
// part of the file written so far.
class TCancellablePrinter : public TPrinter {
public:
    TCancellablePrinter(TPrinter& Target, const TSignalWatch& Watch) : FTarget(Target), FWatch(Watch) {}
    TCanvas& Canvas() override { return FTarget.Canvas(); }
    int PageWidth() override { return FTarget.PageWidth(); }
    int PageHeight() override { return FTarget.PageHeight(); }
    TPrinterOrientation Orientation() override { return FTarget.Orientation(); }
    void SetOrientation(TPrinterOrientation O) override { FTarget.SetOrientation(O); }
    void SetPaperSize(int Width, int Height) override { FTarget.SetPaperSize(Width, Height); }
    void SetTitle(const std::string& Title) override { FTarget.SetTitle(Title); }
    void BeginDoc() override
    {
        Check();
        FTarget.BeginDoc();
    }
    void NewPage() override
    {
        Check();
        FTarget.NewPage();
    }
    void EndDoc() override
    {
        Check();
        FTarget.EndDoc();
    }
    void Abort() override { FTarget.Abort(); }
    void Check() const
    {
        if (FWatch.isCancelled()) throw TThreadException();
    }

private:
    TPrinter& FTarget;
    const TSignalWatch& FWatch;
};

// The PDF of every page, written on a thread of its own while the layout
// goes on: each page as soon as it is final (TReportHost::PageFinal). The
// drawing and the PDF's compression are most of the cost of a long report;
// beside the layout they overlap it instead of following it. The end of the
// run decides whether the file is finished or the part written is removed.
class TPdfBeside {
public:
    TPdfBeside(const TOptions& O, const TSignalWatch& Watch)
        : FOptions(O), FRelease(!O.DumpImages), FPrinter(O.Dpi), FOut(FPrinter, Watch)
    {
        FPrinter.setPdfFile(QString::fromStdString(O.PdfFile));
        // Last: from here on the printer is the writer's alone.
        FThread = std::thread([this] { Write(); });
    }
    TPdfBeside(const TPdfBeside&) = delete;
    TPdfBeside& operator=(const TPdfBeside&) = delete;
    ~TPdfBeside() { Stop(false); }

    // Page PageNo and those before it are final. Called on the layout's
    // thread, which waits here while it is far ahead of the writer: the
    // pages written give their room back (unless the image list is dumped),
    // so that a report of any length needs the memory of a few pages.
    void PageFinal(int PageNo)
    {
        std::unique_lock<std::mutex> Guard(FMutex);
        FFinal = std::max(FFinal, PageNo);
        FWake.notify_one();
        if (!FRelease) return;
        while (FFinal - FDrawn > MaxAhead && !FOver && !FStopped && !ThreadExcepted)
            FProgress.wait_for(Guard, std::chrono::milliseconds(50));
    }
    // The layout is over and its pages are final: writes the rest and puts
    // the file in place. What stopped the writing reaches the caller (a
    // cancel as TThreadException).
    void Finish()
    {
        Stop(true);
        if (FError) std::rethrow_exception(FError);
    }
    // Nothing is kept: the part written is removed.
    void Discard() { Stop(false); }

private:
    void Stop(bool Keep)
    {
        {
            std::lock_guard<std::mutex> Guard(FMutex);
            if (!FOver) {
                FOver = true;
                FDiscard = !Keep;
            }
        }
        FWake.notify_one();
        if (FThread.joinable()) FThread.join();
    }

    // Page PageNo is one that --odd or --even asks for.
    bool Wanted(int PageNo) const
    {
        return !((FOptions.Filter == prfOdd && PageNo % 2 == 0) || (FOptions.Filter == prfEven && PageNo % 2 != 0));
    }

    // The writer's thread.
    void Write()
    {
        try {
            FOut.SetTitle(FOptions.Title.empty() ? DocTitle : FOptions.Title);
            int Next = 1;
            bool Begun = false;
            for (bool Over = false; !Over;) {
                int Upto;
                {
                    std::unique_lock<std::mutex> Guard(FMutex);
                    FWake.wait(Guard, [&] { return FOver || FFinal >= Next; });
                    if (FDiscard) break;
                    Over = FOver;
                    Upto = Over ? TReportRun::PageCount() : FFinal;
                }
                for (; Next <= Upto && !FDiscard; ++Next) {
                    if (Wanted(Next)) {
                        if (const TIENewPage* Marker = PageMarkerOf(*ImgList, Next)) TurnSheet(FOut, *Marker);
                        if (Begun) {
                            FOut.NewPage();
                        } else {
                            FOut.BeginDoc();
                            Begun = true;
                        }
                        // Stored pixels count from the sheet's corner, the
                        // printer's from inside its borders; the painter moves
                        // by the borders' whole pixels, which gives every
                        // element the position that printing on the layout's
                        // own printer gives it. (The run sets the resolution
                        // before its first page is final.)
                        const qreal OffX = std::nearbyint(static_cast<long double>(PxPerMm.X) * PrnBorders.Left);
                        const qreal OffY = std::nearbyint(static_cast<long double>(PxPerMm.Y) * PrnBorders.Top);
                        FPrinter.setPageOffset(-OffX, -OffY);
                        TReportRun::DrawPage(Next, &FPrinter.Canvas(), TRealPair{1.0, 1.0});
                    }
                    if (FRelease && !Over) ImgList->ReleasePages(Next);
                    {
                        std::lock_guard<std::mutex> Guard(FMutex);
                        FDrawn = Next;
                    }
                    FProgress.notify_one();
                }
                if (Over && !FDiscard) {
                    // No page passed the filter: an empty document, as printing gives.
                    if (!Begun) FOut.BeginDoc();
                    FOut.EndDoc();
                }
            }
        } catch (...) {
            FError = std::current_exception();
        }
        {
            // The layout waits no more.
            std::lock_guard<std::mutex> Guard(FMutex);
            FStopped = true;
        }
        FProgress.notify_one();
        DrawCanvas = nullptr;
        // A document not finished is removed.
        FOut.Abort();
    }

    // How far the layout may run ahead of the writer, in pages.
    static constexpr int MaxAhead = 32;

    const TOptions& FOptions;
    // The drawn pages give their room back.
    const bool FRelease;
    TQtPrinter FPrinter;
    TCancellablePrinter FOut;
    std::mutex FMutex;
    std::condition_variable FWake;     // for the writer: more pages are final
    std::condition_variable FProgress; // for the layout: more pages are drawn
    int FFinal = 0;
    int FDrawn = 0;
    bool FStopped = false; // the writer is done, whatever came of it
    bool FOver = false;
    // Read by the writer between pages, so that a discarded file stops at once.
    std::atomic<bool> FDiscard{false};
    std::exception_ptr FError;
    std::thread FThread;
};

QString PngPattern(const TOptions& O) { return QString::fromStdString(O.PngDir) + QStringLiteral("/page-%d.png"); }

// The PNG pages written while the layout went on, as soon as each was final,
// and the older files of their names, kept aside until the run is known to
// write its output: an error or a cancel leaves them as they were.
class TEarlyPng {
public:
    ~TEarlyPng() { Undo(); }
    bool Has(int PageNo) const { return FWritten.count(PageNo) != 0; }
    // Writes page PageNo when it is one of the pages asked for. Whatever
    // fails here is left to the output after the run, which says so.
    void Write(const TOptions& O, TQtPrinter& Prn, int PageNo)
    {
        try {
            // The selection up to this page already tells whether it is listed.
            const std::vector<int> Sel = SelectPages(O.Pages, O.Filter, PageNo);
            if (Sel.empty() || Sel.back() != PageNo) return;
            if (!QDir().mkpath(QString::fromStdString(O.PngDir))) return;
            const QString Name = PngFileName(PngPattern(O), PageNo, true);
            const QString Old = Name + QStringLiteral(".quillet-old");
            QFile::remove(Old);
            const bool Kept = QFile::exists(Name) && QFile::rename(Name, Old);
            if (QFile::exists(Name)) return;
            FWritten[PageNo] = {Name, Kept ? Old : QString()};
            SavePageAsPng(Prn, Name, PageNo, O.Scale, O.MaxPagePixels);
        } catch (...) {
            // Not written: the output after the run writes it, or says why not.
            auto It = FWritten.find(PageNo);
            if (It != FWritten.end()) {
                if (!It->second.Old.isEmpty()) {
                    QFile::remove(It->second.Name);
                    QFile::rename(It->second.Old, It->second.Name);
                }
                FWritten.erase(It);
            }
        }
    }
    // The pages stay: the older files go.
    void Keep()
    {
        for (const auto& [Page, F] : FWritten)
            if (!F.Old.isEmpty()) QFile::remove(F.Old);
        FWritten.clear();
    }

private:
    // Nothing is kept: each page's older file (or none) comes back.
    void Undo()
    {
        for (const auto& [Page, F] : FWritten) {
            QFile::remove(F.Name);
            if (!F.Old.isEmpty()) QFile::rename(F.Old, F.Name);
        }
        FWritten.clear();
    }
    struct TFiles {
        QString Name;
        QString Old; // empty when there was no older file
    };
    std::map<int, TFiles> FWritten;
};

// The outputs asked for, in a fixed order: PNG pages, PDF, printer queue;
// the PNG pages in Early are there already, and a PDF written Beside the
// layout is finished.
// Returns the exit status: 2 when an output failed (its reason is shown);
// a cancel passes through as TThreadException.
int WriteOutput(const TOptions& O, TQtPrinter& Prn, const TSignalWatch& Watch, TEarlyPng& Early, TPdfBeside* Beside)
{
    const bool Any = !O.PngDir.empty() || !O.PdfFile.empty() || O.PrintJob;
    if (!Any || !ImgList) {
        if (Beside) Beside->Discard();
        return 0;
    }
    TCancellablePrinter Out(Prn, Watch);
    try {
        if (!O.PngDir.empty()) {
            if (!QDir().mkpath(QString::fromStdString(O.PngDir)))
                throw Exception("cannot create the folder " + O.PngDir);
            const QString Pattern = PngPattern(O);
            // Page by page, so that a cancel stops between two whole files.
            for (int Page : SelectPages(O.Pages, O.Filter, TReportRun::PageCount())) {
                Out.Check();
                const QString F = PngFileName(Pattern, Page, true);
                if (!Early.Has(Page)) SavePageAsPng(Out, F, Page, O.Scale, O.MaxPagePixels);
                std::fprintf(stderr, "quillet: wrote %s\n", qPrintable(F));
            }
        }
        if (!O.PdfFile.empty()) {
            if (Beside) {
                Beside->Finish();
            } else {
                Prn.setPdfFile(QString::fromStdString(O.PdfFile));
                PrintReport(Out, O.Pages, O.Filter, O.Title);
            }
            std::fprintf(stderr, "quillet: wrote %s\n", O.PdfFile.c_str());
        }
        if (O.PrintJob) {
            Prn.setQueue(QString::fromStdString(O.PrinterName));
            if (O.Copies) Prn.setCopies(O.Copies);
            if (!O.Duplex.empty())
                Prn.setDuplex(O.Duplex == "long"    ? QPrinter::DuplexLongSide
                              : O.Duplex == "short" ? QPrinter::DuplexShortSide
                                                    : QPrinter::DuplexNone);
            PrintReport(Out, O.Pages, O.Filter, O.Title);
        }
    } catch (const TThreadException&) {
        throw;
    } catch (const std::exception& E) {
        ShowMessageSync(E.what());
        return 2;
    }
    return 0;
}

int Run(const TOptions& O, TSignalWatch& Watch)
{
    std::string Script;
    std::string Err;
    if (!ReadScript(O, Script, Err)) {
        std::fprintf(stderr, "quillet: %s\n", Err.c_str());
        return 1;
    }

    // A bad page range is found before anything runs or is written.
    if (!O.Pages.empty()) {
        try {
            SelectPages(O.Pages, O.Filter, 0);
        } catch (const std::exception& E) {
            std::fprintf(stderr, "quillet: --pages %s: %s\n", O.Pages.c_str(), ToTerminal(E.what()).c_str());
            return 1;
        }
    }

    SetMessageSink(ShowOnStderr);
    DlgLang = O.Lang;

    // The printer the report is laid out for: with real fonts its canvas
    // measures the text, and the output stage draws and prints through it.
    TQtPrinter Prn(O.Dpi);
    Printer = &Prn;
    TFixedCanvas Fixed;
    TCanvas* Canvas = &Prn.Canvas();
    if (O.Metrics == TMetrics::Fixed) Canvas = &Fixed;
    Canvas->Font().SetPixelsPerInch(O.Dpi);

    // As the component runs a report: an empty script is no run at all; a
    // script error is shown and the partial program still runs, so that
    // the dumps show how far it got.
    TCliHost Host(O.Database, O.Ext,
                  ToEngine(QFileInfo(QFile::decodeName(O.ScriptFile.c_str())).absolutePath()),
                  O.StatementTimeout * 1000);
    if (O.Precision >= 0) Precision = O.Precision;
    // PNG pages are written as soon as they are final: the first page of a
    // long report is there long before the layout is over.
    // Until the run is known to write its output, their older files are
    // kept aside.
    TEarlyPng EarlyPng;
    if (!O.PngDir.empty()) Host.OnPageFinal = [&](int PageNo) { EarlyPng.Write(O, Prn, PageNo); };
    // A PDF of the whole report as the only output is written beside the
    // layout, page by page as the pages become final.
    std::optional<TPdfBeside> Beside;
    if (!Script.empty() && !O.PdfFile.empty() && O.PngDir.empty() && !O.PrintJob && O.Pages.empty()) {
        Beside.emplace(O, Watch);
        Host.OnPageFinal = [&](int PageNo) { Beside->PageFinal(PageNo); };
    }
    TReportRun Report;
    TRunResult Result;
    Report.MaxPages = O.MaxPages;
    if (!Script.empty()) {
        Report.SetScript(std::move(Script));
        // A signal before this point is kept: Reset clears the flag.
        TReportRun::Reset();
        if (Watch.isCancelled()) ThreadExcepted = true;
        Result = Report.Run(Canvas, &Host);
    }

    // An error or a cancel writes nothing, and an older file of an output's
    // name stays as it was; --keep-going writes what was laid out anyway.
    int Status = 0;
    if (Watch.isCancelled() || Result.Cancelled) {
        Status = Watch.isCancelled() ? Watch.exitStatus() : 3;
    } else {
        if (!Result.Ok()) {
            Status = 3;
            const bool Outputs = !O.PngDir.empty() || !O.PdfFile.empty() || O.PrintJob;
            const std::string Errors = Result.Errors == 1 ? "an error" : std::to_string(Result.Errors) + " errors";
            if (Outputs)
                std::fprintf(stderr, "quillet: the report had %s; %s\n", Errors.c_str(),
                             O.KeepGoing ? "writing what was laid out (--keep-going)" : "nothing is written");
        }
        if (Status == 0 || O.KeepGoing) {
            try {
                const int Written = WriteOutput(O, Prn, Watch, EarlyPng, Beside ? &*Beside : nullptr);
                // The pages written early stay, whatever came of the rest.
                EarlyPng.Keep();
                if (Status == 0) Status = Written;
            } catch (const TThreadException&) {
                Status = Watch.exitStatus();
            }
        }
    }

    // The writer stops before the printer the layout measured on goes.
    if (Beside) Beside->Discard();
    if (!Watch.isCancelled()) {
        if (O.DumpTree)
            for (const std::string& L : TReportRun::TreeLines()) std::printf("%s\n", ToTerminal(L).c_str());
        if (O.DumpImages) {
            TStdoutLines Lines;
            TReportRun::DumpImages(&Lines);
        }
    }
    std::fflush(stdout);
    Printer = nullptr;
    if (Watch.isCancelled()) {
        std::fprintf(stderr, "quillet: stopped by %s\n", Watch.signal() == SIGINT ? "Ctrl-C (SIGINT)" : "SIGTERM");
        return Watch.exitStatus();
    }
    return Status;
}

} // namespace

int main(int argc, char** argv)
{
    TOptions O;
    std::string Err;
    if (!ParseArgs(argc, argv, O, Err)) {
        std::fprintf(stderr, "quillet: %s\nTry 'quillet --help'.\n", Err.c_str());
        return 1;
    }
    if (O.Help) {
        std::fputs(HelpText().c_str(), stdout);
        return 0;
    }
    if (O.Version) {
        std::printf("quillet %s\n", QUILLET_VERSION);
        return 0;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt warns on every start when the runtime folder is not set, which
    // would mix its noise into the messages of the report.
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        const std::string Dir = "/tmp/runtime-" + std::to_string(getuid());
        if (mkdir(Dir.c_str(), 0700) == 0 || errno == EEXIST) setenv("XDG_RUNTIME_DIR", Dir.c_str(), 0);
    }
    // Before Qt starts any thread of its own.
    TSignalWatch Watch;
    qInstallMessageHandler(QtMessages);
    QGuiApplication App(argc, argv);
    return Run(O, Watch);
}
