// Measures how long Stop takes to end a run: the cancel flag is set while a
// run is inside one long SQLite statement (a recursive count), and while it
// loops over the rows of a 1,000,000-row query; the time from the flag to
// the end of the run is printed, for each case, a few times.
//
//   bench_stop SHOP.DB [REPEATS]
#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench_host.h"
#include "canvas.h"
#include "diagnostics.h"
#include "run.h"

using namespace quillet;

namespace {

// Milliseconds from the cancel, set After ms into the run, to its end.
double StopLatency(const std::string& Db, const std::string& Script, int After)
{
    TFixedCanvas Canvas;
    Canvas.Font().SetPixelsPerInch(254);
    TReportRun Run;
    Run.SetScript(Script);
    TReportRun::Reset();
    TSqlBenchHost Host;
    Host.Db = Db;
    std::chrono::steady_clock::time_point Stopped;
    std::thread Stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(After));
        Stopped = std::chrono::steady_clock::now();
        ThreadExcepted = true;
    });
    const TRunResult R = Run.Run(&Canvas, &Host);
    const auto End = std::chrono::steady_clock::now();
    Stopper.join();
    TReportRun::Reset();
    if (!R.Cancelled) std::fprintf(stderr, "bench_stop: the run ended without the cancel\n");
    return std::chrono::duration<double, std::milli>(End - Stopped).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_stop SHOP.DB [REPEATS]\n");
        return 1;
    }
    QCoreApplication App(argc, argv);
    SetMessageSink([](const std::string& S) { std::fprintf(stderr, "message: %s\n", S.c_str()); });
    const std::string Db = argv[1];
    const int Repeats = argc > 2 ? std::atoi(argv[2]) : 3;
    const std::string Long = "\\Query q {with recursive c(x) as (select 1 union all select x + 1 from c where x < 2000000000) "
                             "select count(*) from c into n} \\For q {\\%n}";
    const std::string Rows = "\\Query q {with recursive c(x) as (select 1 union all select x + 1 from c where x < 1000000) "
                             "select x from c into n} \\For q {}";
    for (int i = 0; i < Repeats; ++i) {
        std::printf("stop inside one long statement: %.1f ms\n", StopLatency(Db, Long, 500));
        std::printf("stop inside a 1,000,000-row loop: %.1f ms\n", StopLatency(Db, Rows, 100));
    }
    return 0;
}
