// The run unit's own contract, beyond the layouts the other suites check
// through it: which messages are the run's, the message sink a host installs
// while a run goes, and the pages the host is told of.
#include <gtest/gtest.h>

#include <thread>

#include "diagnostics.h"
#include "layout_fixture.h"
#include "run.h"

using namespace quillet;

namespace {

class TPageHost : public layout_fixture::TNullHost {
public:
    std::vector<int> Pages;
    void PageLaidOut(int PageNo) override { Pages.push_back(PageNo); }
};

struct TRunFixture {
    TReportRun Run;
    TFixedCanvas Canvas;
    TPageHost Host;
    std::vector<std::string> Shown; // what the sink in force showed
    TMessageSink Saved;
    TRunFixture()
    {
        Canvas.Font().SetPixelsPerInch(254);
        Saved = SetMessageSink([this](const std::string& S) { Shown.push_back(S); });
        TReportRun::Reset();
    }
    ~TRunFixture() { SetMessageSink(Saved); }
};

} // namespace

// A message that another thread shows while the run goes is shown, but it is
// not the run's: the component would otherwise report it as its run's error.
TEST(Run, OnlyMessagesOfTheRunsThreadAreItsOwn)
{
    TRunFixture F;
    std::vector<std::string> Told;
    F.Run.OnMessage = [&Told](const std::string& S) { Told.push_back(S); };
    F.Run.BeforeLayout = [] { std::thread([] { ShowMessageSync("elsewhere"); }).join(); };
    F.Run.SetScript("one \\Sz x");
    const TRunResult R = F.Run.Run(&F.Canvas, &F.Host);
    ASSERT_EQ(R.Messages.size(), 1u);
    EXPECT_EQ(R.Messages[0].substr(0, R.Messages[0].find('\r')), "Number expected");
    EXPECT_EQ(Told, R.Messages);
    EXPECT_EQ(F.Shown, (std::vector<std::string>{R.Messages[0], "elsewhere"}));
    EXPECT_FALSE(R.Ok());
}

// A notice is shown and told like any message, but only errors make a run
// fail: the component's runFinished and the command's exit status read Ok().
TEST(Run, NoticesAreShownButAreNoErrors)
{
    const struct {
        const char* Script;
        size_t Messages;
        int Errors;
    } Cases[] = {
        {"\\Page{\\Orientation sideways} x", 1, 0},     // the default orientation taken
        {"\\Page{\\Orientation sideways} \\Sz x", 2, 1}, // and a script error after it
        {"x", 0, 0},
    };
    for (const auto& C : Cases) {
        TRunFixture F;
        std::vector<std::string> Told;
        F.Run.OnMessage = [&Told](const std::string& S) { Told.push_back(S); };
        F.Run.SetScript(C.Script);
        const TRunResult R = F.Run.Run(&F.Canvas, &F.Host);
        EXPECT_EQ(R.Messages.size(), C.Messages) << C.Script;
        EXPECT_EQ(Told, R.Messages) << C.Script;
        EXPECT_EQ(R.Errors, C.Errors) << C.Script;
        EXPECT_EQ(R.Ok(), C.Errors == 0) << C.Script;
    }
}

// The run puts its own sink back as it found it, unless the host has
// installed another one meanwhile: that one stays.
TEST(Run, ASinkInstalledDuringTheRunStays)
{
    TRunFixture F;
    std::vector<std::string> Later;
    F.Run.BeforeLayout = [&Later] { SetMessageSink([&Later](const std::string& S) { Later.push_back(S); }); };
    F.Run.SetScript("text");
    EXPECT_TRUE(F.Run.Run(&F.Canvas, &F.Host).Ok());
    ShowMessageSync("after");
    EXPECT_EQ(Later, std::vector<std::string>{"after"});
    EXPECT_TRUE(F.Shown.empty());

    // Without a change the sink before the run is in force again.
    F.Run.BeforeLayout = nullptr;
    SetMessageSink([&F](const std::string& S) { F.Shown.push_back(S); });
    F.Run.Run(&F.Canvas, &F.Host);
    ShowMessageSync("again");
    EXPECT_EQ(F.Shown, std::vector<std::string>{"again"});
}

// Each page is told when the next one opens, the last one when the layout
// ends; a cancelled run does not tell its last page, which it never finished.
TEST(Run, TheHostIsToldOfEachFinishedPage)
{
    TRunFixture F;
    F.Run.SetScript("a \\NewPage b \\NewPage c");
    TRunResult R = F.Run.Run(&F.Canvas, &F.Host);
    EXPECT_EQ(R.PageCount, 3);
    EXPECT_EQ(F.Host.Pages, (std::vector<int>{1, 2, 3}));

    F.Host.Pages.clear();
    F.Run.BeforeLayout = [] { ThreadExcepted = true; };
    R = F.Run.Run(&F.Canvas, &F.Host);
    TReportRun::Reset();
    EXPECT_TRUE(R.Cancelled);
    EXPECT_TRUE(R.Messages.empty());
    EXPECT_TRUE(F.Host.Pages.empty());
}
