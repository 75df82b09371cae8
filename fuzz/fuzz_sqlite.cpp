// libFuzzer target: a script that reads the sample shop database in SQLite
// through QtSql, as the command line runs it, then the output stages. The
// connection is read-only, so the database file stays as it was; it is opened
// once and serves every input, as opening it per input would cost most of the
// time.
#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "qtdatabase.h"

using namespace quillet;
using namespace fuzz_support;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // QtSql finds its drivers through the application object.
    static QCoreApplication App(*argc, *argv);
    SetMessageSink([](const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    static TCancelWatch Watch(3000);
    static TReportRun Run;
    static TFixedCanvas Canvas;
    static TNullPrinter Prn;
    // Never destroyed: at exit, QtSql's list of connections is gone before a
    // static session could close its own.
    static TQtDatabaseSession& Session = *new TQtDatabaseSession;
    static TFuzzHost Host;
    static bool Once = [] {
        Canvas.Font().SetPixelsPerInch(254);
        Printer = &Prn;
        Run.MaxPages = MaxFuzzPages;
        Host.Db = QUILLET_SAMPLE_DB;
        // A statement that runs long (a recursive count from the seeds) ends
        // through the statement timeout, so that such inputs, which the
        // corpus gathers, cost a tenth of a second and not the run's three.
        Session.setStatementTimeout(100);
        Host.Factory = [](const std::string& Name) { return Session.CreateQuery(Name); };
        return true;
    }();
    (void)Once;
    Host.Reset(static_cast<unsigned>(Size % 7));
    Run.SetScript(std::string(reinterpret_cast<const char*>(Data), Size));
    TReportRun::Reset();
    Watch.Begin();
    const bool Cancelled = Run.Run(&Canvas, &Host).Cancelled;
    Watch.End();
    if (!Cancelled) OutputStages(Canvas, Prn, "1,3-", prfAll);
    return 0;
}
