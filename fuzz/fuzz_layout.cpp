// libFuzzer target: a script through the parse and the layout on the
// fixed-metrics canvas, then the dumps, previews and print jobs of its pages.
// External values come from a small fixed set; there is no database.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"

using namespace quillet;
using namespace fuzz_support;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    static TCancelWatch Watch(3000);
    static TReportRun Run;
    static TFixedCanvas Canvas;
    static TNullPrinter Prn;
    static TFuzzHost Host;
    static bool Once = [] {
        SetMessageSink([](const std::string&) {});
        Canvas.Font().SetPixelsPerInch(254);
        Printer = &Prn;
        Run.MaxPages = MaxFuzzPages;
        return true;
    }();
    (void)Once;
    Run.SetScript(std::string(reinterpret_cast<const char*>(Data), Size));
    TReportRun::Reset();
    Host.Reset(static_cast<unsigned>(Size % 7));
    Watch.Begin();
    const bool Cancelled = Run.Run(&Canvas, &Host).Cancelled;
    Watch.End();
    if (!Cancelled) OutputStages(Canvas, Prn, Size % 2 ? "2-3,1" : "1-999999", static_cast<TPageRangeFilter>(Size % 3));
    return 0;
}
