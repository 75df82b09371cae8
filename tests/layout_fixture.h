// Runs a report script the way the component does (through the run unit),
// measuring with the fixed-metrics canvas at a given resolution, and hands
// back what the dumps and the message boxes would show, all in UTF-8.
//
// With TFixedCanvas a string is (length x font size) pixels wide and
// (2 x font size) pixels high, whatever the resolution; the resolution only
// sets PxPerMm, so at 254 dpi one millimetre is exactly 10 pixels.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "canvas.h"
#include "diagnostics.h"
#include "genutils.h"
#include "host.h"
#include "imgelems.h"
#include "parser.h"
#include "prgelems.h"
#include "run.h"

using namespace quillet;

namespace layout_fixture {

// Engine text (CR LF line ends) as a test sees it.
inline std::string ToUtf8(const std::string& S)
{
    return TerminalText(S);
}

class TLineList : public TStrings {
public:
    std::vector<std::string> Lines;
    void Clear() override { Lines.clear(); }
    void Add(const std::string& S) override { Lines.push_back(ToUtf8(S)); }
};

// A host with no database and no external values.
class TNullHost : public TReportHost {
public:
    bool ExtFunction(const std::string&, std::string& Data, bool& MoreValues) override
    {
        Data.clear();
        MoreValues = false;
        return false;
    }
    std::string DatabaseName() const override { return {}; }
    std::unique_ptr<TQuery> CreateQuery(const std::string&) override
    {
        throw Exception("The layout tests have no database");
    }
};

struct TLayoutOptions {
    int Dpi = 300;
    // Called between the parse and the run: to change the tree, set the
    // cancel flag and the like.
    std::function<void()> BeforeRun;
    // The host that answers external values and hears of pages; none: a host
    // that has no values.
    TReportHost* Host = nullptr;
};

struct TLayoutRun {
    std::vector<std::string> Images;   // CheckImgList, one line per element
    std::vector<std::string> Tree;     // CheckPrgList after the run
    std::vector<std::string> Messages; // every message shown, in order
    int PageCount = 0;
    bool Cancelled = false; // the run ended with TThreadException
};

// The script is UTF-8 and is passed on as it stands (no line ends added).
inline TLayoutRun RunLayout(const std::string& ScriptUtf8, const TLayoutOptions& Options = {})
{
    TLayoutRun R;
    // The scanner and the error messages keep pointing at the script and the
    // run at the canvas after the run, so both outlive it.
    static TReportRun Run;
    static TFixedCanvas Canvas;
    Run.SetScript(ScriptUtf8);
    Run.BeforeLayout = Options.BeforeRun;
    Canvas.Font().SetPixelsPerInch(Options.Dpi);
    TReportRun::Reset();
    TNullHost NullHost;
    // The messages are kept, not shown.
    TMessageSink Old = SetMessageSink([](const std::string&) {});
    const TRunResult Result = Run.Run(&Canvas, Options.Host ? Options.Host : &NullHost);
    SetMessageSink(Old);
    TReportRun::Reset();
    for (const std::string& M : Result.Messages) R.Messages.push_back(ToUtf8(M));
    R.PageCount = Result.PageCount;
    R.Cancelled = Result.Cancelled;
    for (const std::string& L : TReportRun::TreeLines()) R.Tree.push_back(ToUtf8(L));
    TLineList List;
    TReportRun::DumpImages(&List);
    R.Images = List.Lines;
    return R;
}

inline TLayoutRun RunLayout(const std::string& ScriptUtf8, int Dpi)
{
    TLayoutOptions O;
    O.Dpi = Dpi;
    return RunLayout(ScriptUtf8, O);
}

// The first line of each message: the kind's text and the caller's detail,
// without the position part and the script.
inline std::vector<std::string> FirstLines(const std::vector<std::string>& Messages)
{
    std::vector<std::string> R;
    for (const std::string& M : Messages) R.push_back(M.substr(0, M.find('\n')));
    return R;
}

using Lines = std::vector<std::string>;

// The dump after the default page and font that open every such run.
inline Lines Body(const TLayoutRun& R)
{
    const Lines Head = {"TIENewPage(1)", "TIEChgFnt(Arial, 10)"};
    EXPECT_GE(R.Images.size(), 2u);
    if (R.Images.size() < 2) return R.Images;
    EXPECT_EQ(Lines(R.Images.begin(), R.Images.begin() + 2), Head);
    return Lines(R.Images.begin() + 2, R.Images.end());
}

// A script and the body of the image list it must lay out to, at 254 dpi.
struct Case {
    const char* Name;
    const char* Script;
    Lines Expected;
};

// Each case runs without a message and lays out to its expected body.
inline void RunCases(const std::vector<Case>& Cases)
{
    for (const Case& C : Cases) {
        const auto R = RunLayout(C.Script, 254);
        EXPECT_TRUE(R.Messages.empty()) << C.Name << ": " << (R.Messages.empty() ? "" : R.Messages[0]);
        EXPECT_EQ(Body(R), C.Expected) << C.Name;
    }
}

// A script that must stop at a parse error with its message's first line.
struct ErrCase {
    const char* Script;
    const char* Message;
};

// Each case shows its one message and leaves the tree Tree: nothing of the
// half-built element that failed.
inline void RunErrorCases(const std::vector<ErrCase>& Cases, const Lines& Tree)
{
    for (const ErrCase& C : Cases) {
        const auto R = RunLayout(C.Script, 254);
        EXPECT_EQ(FirstLines(R.Messages), Lines{C.Message}) << C.Script;
        EXPECT_EQ(R.Tree, Tree) << C.Script;
    }
}

} // namespace layout_fixture
