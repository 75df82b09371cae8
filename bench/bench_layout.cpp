// Lays out a generated report of N paragraphs (each about sixty words and a
// blank line, pages with a numbered header and footer) with the fixed-metrics
// canvas and prints the time per paragraph for parsing and for layout. The
// times per paragraph should stay flat as N grows.
//
//   bench_layout [N ...]     (default: 1000 10000 100000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "canvas.h"
#include "diagnostics.h"
#include "host.h"
#include "imgelems.h"
#include "run.h"

using namespace quillet;

namespace {

class TBenchHost : public TReportHost {
public:
    bool ExtFunction(const std::string&, std::string& Data, bool& MoreValues) override
    {
        Data.clear();
        MoreValues = false;
        return false;
    }
    std::string DatabaseName() const override { return {}; }
    std::unique_ptr<TQuery> CreateQuery(const std::string&) override { throw Exception("no database"); }
};

std::string MakeScript(int Paragraphs)
{
    static const char* const Words[] = {"report", "engine", "lays", "out", "pages", "of", "text", "with",
                                        "fonts", "and", "numbers", "from", "the", "database", "quickly"};
    std::string S =
        "\\Page{\\PageTop{\\it Benchmark \\RIGHT{Page \\PageNum}} \\PageBottom{\\CENTER{\\PageNum}}}\r\n";
    for (int p = 0; p < Paragraphs; ++p) {
        if (p % 10 == 0) S += "\\bd Section " + std::to_string(p / 10 + 1) + "\\rm \\/\r\n";
        S += "Paragraph " + std::to_string(p + 1) + ":";
        for (int w = 0; w < 60; ++w) {
            S += ' ';
            S += Words[(p * 7 + w * 3) % 15];
            if (w % 12 == 11) S += "\r\n";
        }
        S += " \\/ \\/\r\n";
    }
    return S;
}

double Seconds(std::chrono::steady_clock::time_point From)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - From).count();
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<int> Sizes;
    for (int i = 1; i < argc; ++i) Sizes.push_back(std::atoi(argv[i]));
    if (Sizes.empty()) Sizes = {1000, 10000, 100000};

    SetMessageSink([](const std::string& S) { std::fprintf(stderr, "message: %s\n", S.c_str()); });
    // 10 px a millimetre: with fixed metrics some 36 paragraphs fill a page.
    TFixedCanvas Canvas;
    Canvas.Font().SetPixelsPerInch(254);
    TBenchHost Host;
    TReportRun Run;
    // Parse and layout are timed apart: the layout starts when the parse ends.
    std::chrono::steady_clock::time_point T0;
    double Parse = 0;
    Run.BeforeLayout = [&] {
        Parse = Seconds(T0);
        T0 = std::chrono::steady_clock::now();
    };

    std::printf("%10s %8s %10s %14s %14s %16s\n", "paragraphs", "pages", "images", "parse us/par", "layout us/par",
                "script bytes");
    for (int N : Sizes) {
        if (N <= 0) continue;
        Run.SetScript(MakeScript(N));
        TReportRun::Reset();
        T0 = std::chrono::steady_clock::now();
        const TRunResult R = Run.Run(&Canvas, &Host);
        const double Layout = Seconds(T0);
        std::printf("%10d %8d %10d %14.2f %14.2f %16zu\n", N, R.PageCount, ImgList ? ImgList->Count() : 0,
                    Parse * 1e6 / N, Layout * 1e6 / N, Run.Script().size());
    }
    return 0;
}
