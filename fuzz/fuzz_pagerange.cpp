// libFuzzer target: the page range texts of printing ("1,3 5-7"). The first
// byte picks the filter and the report's page count; the rest is the range.
#include <cstddef>
#include <cstdint>
#include <string>

#include "diagnostics.h"
#include "imgelems.h"

using namespace quillet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    static const bool Quiet = [] {
        SetMessageSink([](const std::string&) {});
        return true;
    }();
    (void)Quiet;
    if (Size == 0) return 0;
    const auto Filter = static_cast<TPageRangeFilter>(Data[0] % 3);
    static const int Counts[] = {0, 1, 2, 7, 100, 1000000};
    const int PageCount = Counts[(Data[0] / 3) % 6];
    const std::string Range(reinterpret_cast<const char*>(Data + 1), Size - 1);
    try {
        const std::vector<int> Pages = SelectPages(Range, Filter, PageCount);
        // Ascending, each once, within the report.
        for (size_t i = 0; i < Pages.size(); ++i)
            if (Pages[i] < 1 || Pages[i] > PageCount || (i > 0 && Pages[i] <= Pages[i - 1])) __builtin_trap();
    } catch (const Exception&) {
        // A bad range text is an error message, not a finding.
    }
    return 0;
}
