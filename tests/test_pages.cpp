// Pages: geometry from the page commands, page starts with headers, footers
// and numbers, automatic and explicit breaks, keep-together retries,
// cancellation, and the quillet command's dump of the example report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout_fixture.h"
#include "pages.h"
#include "parser.h"

using namespace quillet;

using layout_fixture::FirstLines;
using layout_fixture::RunLayout;
using Lines = std::vector<std::string>;

namespace {

// The first page element of the program (the script's own when it begins
// with one, else the default).
const TPage* FirstPage()
{
    for (int i = 0; i < PrgList->Items.Count(); ++i)
        if (auto* P = dynamic_cast<const TPage*>(PrgList->Items[i])) return P;
    return nullptr;
}

struct TGeometryCase {
    const char* Name;
    int Dpi;
    const char* Script;
    int Width, Height, Left, Right, Top, Bottom;
    TPrinterOrientation Orientation;
    Lines Messages;
};

} // namespace

// Lengths become pixels when parsed, Round(mm x dpi / 25.4); at 254 dpi a
// millimetre is 10 pixels, so A4 is 2100 x 2970 with its 20 mm margins at
// 200. Edges are absolute: RMargin and BMargin measure from the size in force
// when they are read; a landscape orientation without PSize swaps the sheet
// (on every call) and puts the margins back to 20 mm.
TEST(Pages, GeometryFollowsTheCommandsInOrder)
{
    const TGeometryCase Cases[] = {
        {"A4 at 300 dpi", 300, "", 2480, 3508, 236, 2244, 236, 3272, poPortrait, {}},
        {"A4 at 254 dpi", 254, "\\Page{}", 2100, 2970, 200, 1900, 200, 2770, poPortrait, {}},
        {"landscape", 254, "\\Page{\\Orientation landscape}", 2970, 2100, 200, 2770, 200, 1900, poLandscape, {}},
        {"landscape drops the margins before it", 254,
         "\\Page{\\LMargin 30 \\TMargin 30 \\Orientation Landscape \\RMargin=15}",
         2970, 2100, 200, 2820, 200, 1900, poLandscape, {}},
        {"landscape twice swaps back", 254, "\\Page{\\Orientation landscape \\Orientation LANDSCAPE}",
         2100, 2970, 200, 1900, 200, 2770, poLandscape, {}},
        {"portrait changes nothing", 254, "\\Page{\\Orientation landscape \\Orientation portrait}",
         2970, 2100, 200, 2770, 200, 1900, poLandscape, {}},
        {"unknown orientation is a warning", 254, "\\Page{\\Orientation sideways}",
         2100, 2970, 200, 1900, 200, 2770, poPortrait, {"PORTRAIT (default) orientation will be used"}},
        // Height first; the edges stay where A4 put them.
        {"PSize keeps its size in landscape", 254, "\\Page{\\PSize 200 100 \\Orientation landscape}",
         1000, 2000, 200, 1900, 200, 2770, poLandscape, {}},
        {"margins after PSize", 254, "\\Page{\\PSize 200 100 \\RMargin 10 \\BMargin=10}",
         1000, 2000, 200, 900, 200, 1900, poPortrait, {}},
        {"margins before PSize", 254, "\\Page{\\RMargin 10 \\BMargin 10 \\PSize 200 100}",
         1000, 2000, 200, 2000, 200, 2870, poPortrait, {}},
        // 100 mm = 1181.10 px, 50 mm = 590.55, 7 mm = 82.68, 3 mm = 35.43.
        {"rounding at 300 dpi", 300, "\\Page{\\PSize 100 50 \\TMargin 7 \\LMargin=3}",
         591, 1181, 35, 2244, 83, 3272, poPortrait, {}},
    };
    for (const TGeometryCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        auto R = RunLayout(C.Script, C.Dpi);
        const TPage* P = FirstPage();
        ASSERT_NE(P, nullptr);
        EXPECT_EQ(P->PageWidth, C.Width);
        EXPECT_EQ(P->PageHeight, C.Height);
        EXPECT_EQ(P->LeftPx, C.Left);
        EXPECT_EQ(P->RightPx, C.Right);
        EXPECT_EQ(P->TopPx, C.Top);
        EXPECT_EQ(P->BottomPx, C.Bottom);
        EXPECT_EQ(P->Orientation, C.Orientation);
        EXPECT_EQ(FirstLines(R.Messages), C.Messages);
    }
}

namespace {

struct TLayoutCase {
    const char* Name;
    int Dpi;
    std::string Script;
    Lines Images;
    int PageCount;
};

// A sheet 300 x 600 px at 254 dpi with a body from (50, 100) to (250, 500):
// in a 50 pt font (fixed metrics: 50 px a character, 100 px a line) every
// three-letter word takes a line of its own, and four lines fill the body.
// The header starts at 100 - 100/3 = 67, the footer at 500 + 100/3 = 533.
const char* const SmallPage = "\\Page{\\PSize 60 30 \\LMargin 5 \\RMargin 5 \\TMargin 10 \\BMargin 10 ";

std::string Small(const std::string& PageRest, const std::string& Body)
{
    return SmallPage + PageRest + "} " + Body;
}

} // namespace

TEST(Pages, PageStartsHeadersFootersAndBreaks)
{
    const TLayoutCase Cases[] = {
        // The run puts the default font first; the script's page then opens
        // page 1. The header begins two thirds of the way down the top margin
        // (236 - 79 = 157), the footer a third of the way down the bottom one
        // (3272 + 79 = 3351); the body then starts at the top margin.
        {"header and footer at 300 dpi", 300, "\\Page{\\PageTop{T} \\PageBottom{B}} body",
         {"TIEChgFnt(Arial, 10)", "TIENewPage(1)",
          "TIEImgStr(x:236, y:157, str: 'T')", "TIENewLine",
          "TIEImgStr(x:236, y:3351, str: 'B')", "TIENewLine",
          "TIEImgStr(x:236, y:236, str: 'body')"},
         1},
        // Page 1 runs its page element as an ordinary element, so the bold of
        // the header and the size of the footer reach its body. The fifth line
        // does not fit: the break opens page 2, whose header and footer run in
        // the font of the break, and the body goes on in that font again
        // (TIEChgFnt), its line now opening the new body.
        {"automatic break with numbered header and footer", 254,
         Small("\\PageTop{\\bd T\\PageNum} \\PageBottom{\\Sz 20 B\\PageNum}", "\\Sz 50 aaa bbb ccc ddd eee"),
         {"TIEChgFnt(Arial, 10)", "TIENewPage(1)",
          "TIEChgFntB", "TIEImgStr(x:50, y:67, str: 'T')", "TIEImgStr(x:60, y:67, str: '1')", "TIENewLine",
          "TIEChgFntZ(20)", "TIEImgStr(x:50, y:533, str: 'B')", "TIEImgStr(x:70, y:533, str: '1')", "TIENewLine",
          "TIEChgFntZ(50)",
          "TIEImgStr(x:50, y:100, str: 'aaa ')", "TIENewLine",
          "TIEImgStr(x:50, y:200, str: 'bbb ')", "TIENewLine",
          "TIEImgStr(x:50, y:300, str: 'ccc ')", "TIENewLine",
          "TIEImgStr(x:50, y:400, str: 'ddd ')", "TIENewLine",
          "TIENewPage(2)",
          "TIEChgFntB", "TIEImgStr(x:50, y:67, str: 'T')", "TIEImgStr(x:100, y:67, str: '2')", "TIENewLine",
          "TIEChgFntZ(20)", "TIEImgStr(x:50, y:533, str: 'B')", "TIEImgStr(x:70, y:533, str: '2')", "TIENewLine",
          "TIEChgFnt(Arial, 50)",
          "TIEImgStr(x:50, y:100, str: 'eee')"},
         2},
        // The group ddd eee starts on the last body line and would be cut: its
        // output (with the start of page 2) is withdrawn and it runs again at
        // the top of a fresh page 2, which gets the number of the abandoned
        // page start.
        {"keep-together group moves whole to the next page", 254,
         Small("\\PageBottom{\\PageNum}", "\\Sz 50 aaa bbb ccc \\Blank{ddd eee}"),
         {"TIEChgFnt(Arial, 10)", "TIENewPage(1)",
          "TIEImgStr(x:50, y:533, str: '1')", "TIENewLine",
          "TIEChgFntZ(50)",
          "TIEImgStr(x:50, y:100, str: 'aaa ')", "TIENewLine",
          "TIEImgStr(x:50, y:200, str: 'bbb ')", "TIENewLine",
          "TIEImgStr(x:50, y:300, str: 'ccc ')",
          "TIENewPage(2)",
          "TIEImgStr(x:50, y:533, str: '2')", "TIENewLine",
          "TIEChgFnt(Arial, 50)",
          "TIEImgStr(x:50, y:100, str: 'ddd ')", "TIENewLine",
          "TIEImgStr(x:50, y:200, str: 'eee')"},
         2},
        // A group that fits runs once and stays where it is.
        {"keep-together group that fits", 254, Small("", "\\Sz 50 aaa \\Blank{bbb}"),
         {"TIEChgFnt(Arial, 10)", "TIENewPage(1)", "TIEChgFntZ(50)",
          "TIEImgStr(x:50, y:100, str: 'aaa ')", "TIENewLine",
          "TIEImgStr(x:50, y:200, str: 'bbb')"},
         1},
        // A break at the very start of a body leaves a page with only its
        // header.
        {"NewPage at the top of the body", 300, "\\Page{\\PageTop{H}} \\NewPage x",
         {"TIEChgFnt(Arial, 10)", "TIENewPage(1)", "TIEImgStr(x:236, y:157, str: 'H')", "TIENewLine",
          "TIENewPage(2)", "TIEImgStr(x:236, y:157, str: 'H')", "TIENewLine",
          "TIEChgFnt(Arial, 10)", "TIEImgStr(x:236, y:236, str: 'x')"},
         2},
        // A second page element opens the next page at once with its own
        // size, margins and header (A4's left margin, a 30 mm top margin on a
        // 100 mm sheet), numbering on; it restates no font.
        {"second page element", 254, "A \\Page{\\PSize 100 100 \\TMargin 30 \\PageTop{P\\PageNum}} B",
         {"TIENewPage(1)", "TIEChgFnt(Arial, 10)", "TIEImgStr(x:200, y:200, str: 'A ')",
          "TIENewPage(2)", "TIEImgStr(x:200, y:200, str: 'P')", "TIEImgStr(x:210, y:200, str: '2')", "TIENewLine",
          "TIEImgStr(x:200, y:300, str: 'B')"},
         2},
        // A break asked for while a page is being opened (by its own block or
        // its header) would open that page again without end; it is ignored.
        {"NewPage while the page opens", 300, "\\Page{\\NewPage \\PageTop{\\NewPage H}} body",
         {"TIEChgFnt(Arial, 10)", "TIENewPage(1)", "TIEImgStr(x:236, y:157, str: 'H')", "TIENewLine",
          "TIEImgStr(x:236, y:236, str: 'body')"},
         1},
        // A body shorter than a line (top 1772, bottom 1736): the page number
        // in the page block is placed regardless while the page opens; every
        // later line opens a page of its own, and the run ends.
        {"body too short for a line", 300, "\\Page{\\TMargin 150 \\BMargin 150 \\PageNum} x",
         {"TIEChgFnt(Arial, 10)", "TIENewPage(1)", "TIEImgStr(x:236, y:1772, str: '1')",
          "TIENewPage(2)", "TIEImgStr(x:236, y:1772, str: '2')",
          "TIEChgFnt(Arial, 10)", "TIEImgStr(x:246, y:1772, str: 'x')"},
         2},
    };
    for (const TLayoutCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        auto R = RunLayout(C.Script, C.Dpi);
        EXPECT_TRUE(R.Messages.empty());
        EXPECT_EQ(R.Images, C.Images);
        EXPECT_EQ(R.PageCount, C.PageCount);
    }
}

// The page commands belong directly in a page block; a page block holds
// commands only and no page of its own. A failed page or header leaves
// nothing behind.
TEST(Pages, CommandErrors)
{
    const struct {
        const char* Script;
        const char* Message;
    } Cases[] = {
        {"\\Page x", "Expected is: \"{\""},
        {"\\Page{\\Page{}}", "Not allowed is: \"PAGE\""},
        {"\\PageTop{x}", "Not allowed is: \"PAGETOP\""},
        {"\\PageBot{x}", "Not allowed is: \"PAGEBOTTOM\""},
        {"\\Blank{\\PageBottom{x}}", "Not allowed is: \"PAGEBOTTOM\""},
        {"\\Orientation landscape", "Not allowed is: \"ORIENTATION\""},
        {"\\PSize 10 10", "Not allowed is: \"PSIZE\""},
        {"\\TMargin 5", "Not allowed is: \"TMARGIN\""},
        {"\\BMargin 5", "Not allowed is: \"BMARGIN\""},
        {"\\LMargin 5", "Not allowed is: \"LMARGIN\""},
        {"\\RMargin 5", "Not allowed is: \"RAMRGIN\""},
        {"\\Page{\\Orientation 5}", "Identifier expected"},
        {"\\Page{\\PSize 10 x}", "Number expected"},
        {"\\Page{\\TMargin = x}", "Number expected"},
        {"\\Page{\\LMargin 99999999999}", "Number expected"},
        {"\\Page{\\PageTop{x}", "Expected is: \"}\""},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Script);
        auto R = RunLayout(C.Script, 254);
        EXPECT_EQ(FirstLines(R.Messages), Lines{C.Message});
        EXPECT_EQ(R.Tree, (Lines{"TBlock", "  TPage", "  TFontA(Arial, 10)"}));
    }
}

namespace {

// Sets the cancel flag when it runs, as Stop does while a run is going on.
class TCancelHere : public TPrgElem {
public:
    bool Exec() override
    {
        ThreadExcepted = true;
        return true;
    }
};

} // namespace

// Every block looks at the cancel flag before each child, at any depth: the
// output so far stays and the page count is that of the last page begun.
TEST(Pages, CancelStopsBeforeTheNextChild)
{
    layout_fixture::TLayoutOptions Inside;
    Inside.Dpi = 300;
    Inside.BeforeRun = [] {
        auto* Group = dynamic_cast<TBlock*>(PrgList->Items[1]);
        ASSERT_NE(Group, nullptr);
        auto* Cancel = new TCancelHere;
        Group->Items.Insert(0, Cancel);
        Cancel->Parent = Group;
    };
    auto R = RunLayout("A \\Blank{B} C", Inside);
    EXPECT_TRUE(R.Cancelled);
    EXPECT_EQ(R.PageCount, 1);
    EXPECT_EQ(R.Images, (Lines{"TIENewPage(1)", "TIEChgFnt(Arial, 10)", "TIEImgStr(x:236, y:236, str: 'A ')"}));

    layout_fixture::TLayoutOptions Before;
    Before.BeforeRun = [] { ThreadExcepted = true; };
    auto B = RunLayout("A", Before);
    EXPECT_TRUE(B.Cancelled);
    EXPECT_EQ(B.PageCount, 0);
    EXPECT_TRUE(B.Images.empty());
}

// Within a run an empty line is as tall as the last line ended (and a third
// break in a row adds nothing); a new run starts from no last line, so a
// break at the top of its first page does not move.
TEST(Pages, LastLineHeightBelongsToOneRun)
{
    auto Tall = RunLayout("\\Sz 40 Tall\\/\\/\\/x");
    EXPECT_EQ(Tall.Images.back(), "TIEImgStr(x:236, y:396, str: 'x')"); // 236 + 80 + 80

    auto Next = RunLayout("\\/x");
    EXPECT_EQ(Next.Images.back(), "TIEImgStr(x:236, y:236, str: 'x')");
}

namespace {

// The text fragments of each page, joined by "|", one entry per page.
Lines PageTexts(const Lines& Images)
{
    Lines Pages;
    for (const std::string& L : Images) {
        if (L.rfind("TIENewPage(", 0) == 0) Pages.emplace_back();
        if (L.rfind("TIEImgStr(", 0) != 0 || Pages.empty()) continue;
        const size_t From = L.find("str: '") + 6;
        Pages.back() += (Pages.back().empty() ? "" : "|") + L.substr(From, L.size() - 2 - From);
    }
    return Pages;
}

// A host that answers every external value with the next number of a
// sequence, 1, 2, 3 ..., and counts the questions and the pages it is told of.
class TSequenceHost : public layout_fixture::TNullHost {
public:
    int Asked = 0;
    int PagesTold = 0;
    bool ExtFunction(const std::string&, std::string& Data, bool& More) override
    {
        Data = std::to_string(++Asked);
        More = false;
        return true;
    }
    void PageLaidOut(int) override { ++PagesTold; }
};

} // namespace

// Every page of a 300-page report shows its own number and the count, 300,
// in its footer: the count is known from the second layout on.
TEST(PageCount, ExactOnEveryPageOf300)
{
    std::string Script = "\\Page{\\PageBottom{\\PageNum/\\PageCount}} \\PageCount";
    for (int i = 0; i < 299; ++i) Script += " \\NewPage x";
    const auto R = RunLayout(Script, 254);
    EXPECT_TRUE(R.Messages.empty());
    EXPECT_EQ(R.PageCount, 300);
    const Lines Pages = PageTexts(R.Images);
    ASSERT_EQ(Pages.size(), 300u);
    // A page opens with its footer; the body's own \PageCount follows.
    EXPECT_EQ(Pages[0], "1|/|300|300");
    for (size_t k = 1; k < Pages.size(); ++k) EXPECT_EQ(Pages[k].substr(0, Pages[k].find("|x")), std::to_string(k + 1) + "|/|300") << k;
}

// On a small page of 20 lines, 179 short lines and a full one end at the
// foot of page 9 while the count is unknown; printed, the count "9" wraps
// onto a 181st line and makes a 10th page, so the report is laid out until
// the count it prints is the count it has: 10, on every page.
TEST(PageCount, CountThatCrossesFrom9To10)
{
    const std::string Page =
        "\\Page{\\PSize 60 40 \\LMargin 10 \\RMargin 10 \\TMargin 10 \\BMargin 10 \\PageBottom{\\PageNum/\\PageCount}}";
    std::string Body;
    for (int i = 0; i < 179; ++i) Body += " x\\/";
    Body += " abcdefghijklmnopqrst";
    // The layouts the first and the second pass make.
    EXPECT_EQ(RunLayout(Page + Body, 254).PageCount, 9);
    EXPECT_EQ(RunLayout(Page + Body + "9", 254).PageCount, 10);

    const auto R = RunLayout(Page + Body + "\\PageCount", 254);
    EXPECT_TRUE(R.Messages.empty());
    EXPECT_EQ(R.PageCount, 10);
    const Lines Pages = PageTexts(R.Images);
    ASSERT_EQ(Pages.size(), 10u);
    EXPECT_EQ(Pages[0].substr(0, 8), "1|/|10|x");
    for (size_t k = 1; k < Pages.size(); ++k)
        EXPECT_NE(Pages[k].find(std::to_string(k + 1) + "|/|10"), std::string::npos) << Pages[k];
    EXPECT_EQ(Pages[9], "10|/|10|10");
}

// A report that prints the count is laid out twice; the host is asked each
// external value once all the same, and the second layout prints the answers
// the first one received, so a host that answers a sequence is not moved on.
// It hears of every page once, in order, though two layouts open them.
TEST(PageCount, ALaterLayoutGivesTheHostsAnswersAgain)
{
    struct {
        std::string Script;
        int Asked;
        Lines Pages;
    } const Cases[] = {
        {"\\Ext a \\PageNum", 1, {"1|1"}},
        {"\\Ext a \\PageCount", 1, {"1|1"}},
        {"\\Ext a \\Ext b \\PageCount \\Ext a", 3, {"1|2|1|3"}},
        {"\\Ext a \\NewPage \\Ext a \\PageCount", 2, {"1", "2|2"}},
        // A group inside: its own answers and the pass's agree.
        {"\\Blank{\\Ext a \\Ext a} \\PageCount", 2, {"1|2|1"}},
    };
    for (const auto& C : Cases) {
        TSequenceHost Host;
        layout_fixture::TLayoutOptions O;
        O.Dpi = 254;
        O.Host = &Host;
        const auto R = RunLayout(C.Script, O);
        EXPECT_TRUE(R.Messages.empty()) << C.Script;
        EXPECT_EQ(Host.Asked, C.Asked) << C.Script;
        EXPECT_EQ(Host.PagesTold, static_cast<int>(C.Pages.size())) << C.Script;
        EXPECT_EQ(PageTexts(R.Images), C.Pages) << C.Script;
    }
}
