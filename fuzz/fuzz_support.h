// What the fuzz targets and the script generator share: a host that answers
// every external value from a small fixed set, a printer that prints nowhere,
// a list that keeps nothing, and the run of one script through every output
// stage the engine has.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <memory>
#include <string>

#include "canvas.h"
#include "diagnostics.h"
#include "host.h"
#include "imgelems.h"
#include "run.h"

namespace fuzz_support {

using namespace quillet;

// The most pages a fuzzed run lays out: enough for page breaks, headers and
// ranges across pages, while an input that asks for thousands of pages costs
// no more than these and ends in the page limit's message, which gets fuzzed
// too.
constexpr int MaxFuzzPages = 200;

// Answers every external value as the command line does: each name has a few
// values (a number, a date, letters ...) that it gives in turn, telling that
// more follow until its last. Queries go to Factory, when there is one.
class TFuzzHost : public TReportHost {
public:
    std::string Db;
    std::function<std::unique_ptr<TQuery>(const std::string&)> Factory;
    bool ExtFunction(const std::string& Name, std::string& Data, bool& MoreValues) override
    {
        static const char* const Values[] = {"1", "2026-03-01", "-7", "abc", "99999999999", "0.5"};
        const size_t Count = 1 + (Name.size() + FShift) % 3;
        size_t& Turn = FTurns[Name];
        Data = Values[(Name.size() + Turn + FShift) % 6];
        Turn = (Turn + 1) % Count;
        MoreValues = Turn != 0;
        return true;
    }
    std::string DatabaseName() const override { return Db; }
    void Reset(unsigned Shift)
    {
        FShift = Shift;
        FTurns.clear();
    }
    std::unique_ptr<TQuery> CreateQuery(const std::string& Database) override
    {
        if (!Factory) throw Exception("no database");
        return Factory(Database);
    }

private:
    unsigned FShift = 0;
    std::map<std::string, size_t> FTurns;
};

// Records nothing; measures with the fixed metrics.
class TNullPrinter : public TPrinter {
public:
    TFixedCanvas Cnv;
    TPrinterOrientation O = poPortrait;
    TCanvas& Canvas() override { return Cnv; }
    int PageWidth() override { return O == poPortrait ? 2100 : 2970; }
    int PageHeight() override { return O == poPortrait ? 2970 : 2100; }
    TPrinterOrientation Orientation() override { return O; }
    void SetOrientation(TPrinterOrientation A) override { O = A; }
    void SetTitle(const std::string&) override {}
    void BeginDoc() override {}
    void NewPage() override {}
    void EndDoc() override {}
    void Abort() override {}
};

class TNullLines : public TStrings {
public:
    void Clear() override {}
    void Add(const std::string&) override {}
};

// After a run that was not cancelled: the dumps, a preview of the pages at
// both ends and beside them, and print jobs of every page and of Range.
inline void OutputStages(TCanvas& Canvas, TPrinter& Prn, const std::string& Range, TPageRangeFilter Filter)
{
    TReportRun::TreeLines();
    TNullLines Lines;
    TReportRun::DumpImages(&Lines);
    const int Count = TReportRun::PageCount();
    for (int p : {-1, 0, 1, 2, 3, Count / 2, Count - 1, Count, Count + 1})
        TReportRun::DrawPage(p, &Canvas, TRealPair{1.0, 1.0});
    try {
        TReportRun::PrintPages(&Prn, "", prfAll);
        TReportRun::PrintPages(&Prn, Range, Filter);
    } catch (const std::exception&) {
        // A bad range is the caller's input, not a finding.
    }
}

// Cancels a run that goes on longer than a few seconds, as Stop would, so
// that a slow script is no finding but a script that does not end after the
// cancel still is (libFuzzer's -timeout catches it).
class TCancelWatch {
public:
    explicit TCancelWatch(int Ms) : FMs(Ms), FThread([this] { Watch(); }) { FThread.detach(); }
    void Begin() { FStart = Now(); }
    void End() { FStart = 0; }

private:
    static long long Now()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void Watch()
    {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const long long Start = FStart;
            if (Start != 0 && Now() - Start > FMs) ThreadExcepted = true;
        }
    }
    int FMs;
    std::atomic<long long> FStart{0};
    std::thread FThread;
};

} // namespace fuzz_support
