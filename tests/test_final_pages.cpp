// Final pages: the run tells its host of each page that can no longer change
// while the layout goes on. A page told must look, at that moment, as it
// does when the run is over, every page is told once and in order, and a
// page is told early unless something still open may change it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout_fixture.h"
#include "pages.h"

using namespace quillet;

using Lines = std::vector<std::string>;

namespace {

// The dump lines of page PageNo in the image list as it stands.
Lines PageDump(int PageNo)
{
    layout_fixture::TLineList All;
    TReportRun::DumpImages(&All);
    Lines Page;
    const std::string Open = "TIENewPage(" + std::to_string(PageNo) + ")";
    const std::string Next = "TIENewPage(" + std::to_string(PageNo + 1) + ")";
    bool In = false;
    for (const std::string& L : All.Lines) {
        if (L == Open) In = true;
        else if (L == Next) break;
        if (In) Page.push_back(L);
    }
    return Page;
}

// Records, for each page told, the page being laid out at that moment and
// the page's dump.
class TRecordingHost : public layout_fixture::TNullHost {
public:
    struct TTold {
        int PageNo;
        int LayingOut; // the page the layout was on
        Lines Dump;
    };
    std::vector<TTold> Told;
    void PageFinal(int PageNo) override
    {
        Told.push_back({PageNo, CurPage ? CurPage->PageNo : 0, PageDump(PageNo)});
        // Drawing a final page in the middle of the layout leaves it as it was.
        TFixedCanvas Sheet;
        TReportRun::DrawPage(PageNo, &Sheet, TRealPair{});
    }
};

std::string Repeat(int N, const std::string& Line)
{
    std::string S;
    for (int i = 0; i < N; ++i) S += Line + "\r\n";
    return S;
}

struct TFinalCase {
    const char* Name;
    std::string Script;
    // Whether page 1 is told before the layout reaches page 3; otherwise it
    // is told only when the layout is over.
    bool Early;
};

} // namespace

TEST(FinalPages, EachPageIsToldOnceInOrderAsItEndsUp)
{
    // At 254 dpi and 10 pt a line is 20 px and the body of an A4 page
    // 2570 px: some 128 lines a page, so each script makes several pages.
    const std::vector<TFinalCase> Cases = {
        {"lines of text", Repeat(500, "a line of text \\/"), true},
        // Groups that a break would cut move to the next page: a page ends up
        // without the group's first half, so it may not be told before the
        // group is done.
        {"keep-together groups", Repeat(100, "\\NOBREAK{one\\/two\\/three\\/four\\/five\\/six\\/seven}\\/"), true},
        {"table rows", "\\TABLE 50, 60 border 2 {\\TH{\\TR{\\TD{Id}\\TD{Name}}}" +
                           Repeat(400, "\\TR{\\TD{12}\\TD{a name that wraps over two lines}}") + "}",
         true},
        // Centring moves every line of the block, on every page it reaches,
        // when the block ends.
        {"an aligned block over all pages", "\\CENTER{" + Repeat(400, "centred \\/") + "}", false},
        // The count printed on page 1 is known only at the end, and the run
        // lays the pages out a second time: nothing is told before.
        {"a page count", "\\Page{\\PageBottom{\\PageNum of \\PageCount}}" + Repeat(400, "x \\/"), false},
    };
    for (const TFinalCase& C : Cases) {
        static TReportRun Run;
        static TFixedCanvas Canvas;
        Canvas.Font().SetPixelsPerInch(254);
        Run.SetScript(C.Script);
        TReportRun::Reset();
        TRecordingHost Host;
        const TRunResult R = Run.Run(&Canvas, &Host);
        ASSERT_TRUE(R.Ok()) << C.Name << ": " << (R.Messages.empty() ? "" : R.Messages[0]);
        ASSERT_GE(R.PageCount, 3) << C.Name;
        ASSERT_EQ(static_cast<int>(Host.Told.size()), R.PageCount) << C.Name;
        EXPECT_EQ(TReportRun::FinalPageCount(), R.PageCount) << C.Name;
        for (int i = 0; i < R.PageCount; ++i) {
            const auto& T = Host.Told[static_cast<size_t>(i)];
            EXPECT_EQ(T.PageNo, i + 1) << C.Name;
            EXPECT_EQ(T.Dump, PageDump(i + 1)) << C.Name << ": page " << T.PageNo << " changed after it was told";
        }
        if (C.Early)
            EXPECT_LE(Host.Told[0].LayingOut, 2) << C.Name;
        else
            EXPECT_EQ(Host.Told[0].LayingOut, R.PageCount) << C.Name;
    }
}

TEST(FinalPages, ARunStoppedByAnErrorTellsThePagesItMade)
{
    // The error ends the layout on page 2 or later; what stands is all the
    // output there is, and the output writes it.
    static TReportRun Run;
    static TFixedCanvas Canvas;
    Canvas.Font().SetPixelsPerInch(254);
    Run.SetScript(Repeat(300, "x \\/") + "\\%nosuchvalue");
    TReportRun::Reset();
    TRecordingHost Host;
    TMessageSink Old = SetMessageSink([](const std::string&) {});
    const TRunResult R = Run.Run(&Canvas, &Host);
    SetMessageSink(Old);
    EXPECT_FALSE(R.Messages.empty());
    EXPECT_EQ(static_cast<int>(Host.Told.size()), TReportRun::PageCount());
}
