// How soon a page can be shown: lays a report out on the printer's metrics,
// prints the time from the start of the run to its first final page, and
// then the time to draw pages at the start, the middle and the end of the
// report as the preview draws them (the whole sheet at 100 %).
//
//   bench_pages SCRIPT [DB] [REPEATS]
#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_host.h"
#include "canvas.h"
#include "diagnostics.h"
#include "qtcanvas.h"
#include "qtoutput.h"
#include "run.h"

using namespace quillet;

namespace {

using TClock = std::chrono::steady_clock;

double MsSince(TClock::time_point T) { return std::chrono::duration<double, std::milli>(TClock::now() - T).count(); }

// The benchmarks' host, which notes when page 1 becomes final.
class THost : public TSqlBenchHost {
public:
    TClock::time_point Start;
    double FirstFinal = -1;
    void PageFinal(int PageNo) override
    {
        if (PageNo == 1 && FirstFinal < 0) FirstFinal = MsSince(Start);
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_pages SCRIPT [DB] [REPEATS]\n");
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication App(argc, argv);
    SetMessageSink([](const std::string& S) { std::fprintf(stderr, "message: %s\n", S.c_str()); });
    std::ifstream In(argv[1], std::ios::binary);
    std::stringstream Text;
    Text << In.rdbuf();
    const int Repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;

    TQtPrinter Prn(600);
    Printer = &Prn;
    Prn.Canvas().Font().SetPixelsPerInch(600);
    THost Host;
    if (argc > 2) Host.Db = argv[2];
    TReportRun Run;
    Run.SetScript(Text.str());
    TReportRun::Reset();
    Host.Start = TClock::now();
    const TRunResult R = Run.Run(&Prn.Canvas(), &Host);
    const double Total = MsSince(Host.Start);
    std::printf("%d pages laid out in %.0f ms; page 1 final after %.1f ms\n", R.PageCount, Total, Host.FirstFinal);

    const int N = TReportRun::PageCount();
    for (int Page : {1, std::max(1, N / 2), N}) {
        std::vector<double> Ms;
        for (int i = 0; i < Repeats; ++i) {
            const auto T = TClock::now();
            const QImage Img = RenderPage(Prn, Page, 100, qint64(1) << 28);
            Ms.push_back(MsSince(T));
            if (Img.isNull()) std::fprintf(stderr, "bench_pages: page %d drew nothing\n", Page);
        }
        std::sort(Ms.begin(), Ms.end());
        std::printf("page %d at 100 %%: median %.1f ms, slowest %.1f ms\n", Page, Ms[Ms.size() / 2], Ms.back());
    }
    Printer = nullptr;
    return 0;
}
