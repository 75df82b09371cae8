// Running text: word wrap, the common bottom of a line, page overflow,
// alignment of finished lines, keep-together groups, Title, SPACE and Date.
//
// Every layout here runs on a small page measured with the fixed-metrics
// canvas at 254 dpi (10 pixels a millimetre): 40 x 60 mm with 10 mm margins,
// so the body spans x 100..300 and y 100..500. At size n a character is n
// pixels wide and 2n pixels high: at the default size 10 a line holds 20
// characters and is 20 pixels tall.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "layout_fixture.h"
#include "parser.h"
#include "prgelems.h"
#include "textelems.h"

using namespace quillet;

using layout_fixture::RunLayout;
using layout_fixture::TLayoutOptions;
using layout_fixture::TLayoutRun;
using Lines = std::vector<std::string>;

namespace {

const std::string SmallPage = "\\Page{\\PSize 60 40 \\LMargin 10 \\RMargin 10 \\TMargin 10 \\BMargin 10}";

std::string S(int X, int Y, const std::string& Str)
{
    return "TIEImgStr(x:" + std::to_string(X) + ", y:" + std::to_string(Y) + ", str: '" + Str + "')";
}
const std::string NL = "TIENewLine";
std::string Z(int Size) { return "TIEChgFntZ(" + std::to_string(Size) + ")"; }
std::string Page(int No, int Size) // a page break: the marker, then the body font again
{
    return "TIENewPage(" + std::to_string(No) + ")\n" + "TIEChgFnt(Arial, " + std::to_string(Size) + ")";
}

// Splits entries that hold several dump lines.
Lines Flat(const Lines& L)
{
    Lines R;
    for (const std::string& E : L) {
        size_t From = 0;
        for (size_t To; (To = E.find('\n', From)) != std::string::npos; From = To + 1) R.push_back(E.substr(From, To - From));
        R.push_back(E.substr(From));
    }
    return R;
}

// Runs Body on the small page; returns the dump after the default font and
// the first page start, which every run begins with.
TLayoutRun RunOnSmallPage(const std::string& Body, TLayoutOptions Options = {})
{
    Options.Dpi = 254;
    TLayoutRun R = RunLayout(SmallPage + Body, Options);
    EXPECT_GE(R.Images.size(), 2u);
    if (R.Images.size() >= 2) {
        EXPECT_EQ(R.Images[0], "TIEChgFnt(Arial, 10)");
        EXPECT_EQ(R.Images[1], "TIENewPage(1)");
        R.Images.erase(R.Images.begin(), R.Images.begin() + 2);
    }
    return R;
}

struct TLayoutCase {
    const char* Name;
    std::string Script; // after the small page
    Lines Images;       // after the default font and page 1
};

void CheckCases(const std::vector<TLayoutCase>& Cases)
{
    for (const TLayoutCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TLayoutRun R = RunOnSmallPage(C.Script);
        EXPECT_EQ(R.Images, Flat(C.Images));
        EXPECT_EQ(R.Messages, Lines{});
    }
}

// A child that fails while it runs; with Cancel it is the user's Stop.
class TFailing : public TPrgElem {
public:
    bool Cancel = false;
    bool Exec() override
    {
        if (Cancel) {
            ThreadExcepted = true;
            throw TThreadException();
        }
        throw Exception("the database went away");
    }
};

// Sets an environment variable for the life of the object.
class TEnvVar {
public:
    TEnvVar(const char* Name, const char* Value) : FName(Name)
    {
        if (const char* Old = std::getenv(Name)) FOld = Old;
        setenv(Name, Value, 1);
        tzset();
    }
    ~TEnvVar()
    {
        if (FOld)
            setenv(FName, FOld->c_str(), 1);
        else
            unsetenv(FName);
        tzset();
    }

private:
    const char* FName;
    std::optional<std::string> FOld;
};

} // namespace

// The text element itself, fed raw text that the scanner would have folded
// already: only blanks, CR and LF separate words; runs of them become one
// blank, those in front of the first word vanish, and a run at the end leaves
// one blank (so that "Total: " followed by a bold number keeps its blank).
TEST(Text, SeparatorsFoldIntoOneBlank)
{
    struct {
        const char* Text;
        Lines Images;
    } Cases[] = {
        {"  a \r\n\r\n b\tc\r\n", {S(100, 100, "a b\tc ")}}, // the tab belongs to the word
        {" \r\n  \n", {}},                                     // separators only: nothing
        {" ", {S(100, 100, " ")}},                             // exactly one blank prints it
        {"", {}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Text);
        TLayoutOptions O;
        O.BeforeRun = [&C] {
            auto* T = new TText;
            T->Text = C.Text;
            PrgList->Add(T);
        };
        EXPECT_EQ(RunOnSmallPage("", O).Images, C.Images);
    }
}

TEST(Text, WrapsWordsAtTheRightEdge)
{
    CheckCases({
        // "aaaa bbbb cccc dddd" is 19 characters (x 100..290); with " eeee" it
        // would end at 340 > 300, so the line is flushed with the joining
        // blank still at its end and eeee opens the next line 20 px lower.
        {"wrap keeps the joining blank", "aaaa bbbb cccc dddd eeee",
         {S(100, 100, "aaaa bbbb cccc dddd "), NL, S(100, 120, "eeee")}},
        // 20 characters from x 100 end exactly at 300: that still fits.
        {"words that exactly fill a line", "aaaa bbbb cccc ddddd", {S(100, 100, "aaaa bbbb cccc ddddd")}},
        // 26 characters never fit: the width test fails on the empty line
        // too, which is ended (as tall as the text), and the word overflows
        // the next one to the right.
        {"a word too long for an empty line", "abcdefghijklmnopqrstuvwxyz",
         {NL, S(100, 120, "abcdefghijklmnopqrstuvwxyz")}},
        // The test uses CurPos.X: after 15 characters (x 250) an 8-character
        // run (to 330) begins the next line.
        {"the next run wraps from where the last one ended", "aaaaaaaaaaaaaaa\\bd bbbbbbbb",
         {S(100, 100, "aaaaaaaaaaaaaaa"), "TIEChgFntB", NL, S(100, 120, "bbbbbbbb")}},
        // No blank after a command (the scanner eats it), the blank before one
        // survives: ab|cd at 120, "cd " is 30 wide, so ef starts at 150.
        {"runs join where the script puts blanks", "ab\\bd cd \\rm ef",
         {S(100, 100, "ab"), "TIEChgFntB", S(120, 100, "cd "), "TIEChgFntN", S(150, 100, "ef")}},
        {"SPACE prints one blank", "a\\SPACE b", {S(100, 100, "a"), S(110, 100, " "), S(120, 100, "b")}},
    });
}

// A line is as tall as its tallest fragment and all fragments share its
// bottom. RebaseLine measures with the font current at that moment, so when a
// taller fragment arrives every fragment already on the line gets the top
// bottom - (height in the new font).
// The fixed metrics count characters, so text in any script wraps, aligns
// and fills table cells exactly as ASCII words of the same lengths do: each
// case runs twice, and the ASCII run's dump with the words put back must be
// the multi-byte run's dump.
TEST(Text, MultiByteTextLaysOutLikeAsciiOfTheSameLength)
{
    const std::pair<std::string, std::string> Words[] = {
        {"Ёлка", "qqqq"}, {"Łódź", "wwww"}, {"東京", "vv"}, {"Ελλάδα", "kkkkkk"}, {"Müller", "jjjjjj"}, {"½×£€", "zzzz"},
    };
    const std::string Bodies[] = {
        // Wraps after 20 characters, also inside a keep-together group.
        "Ёлка Łódź 東京 Ελλάδα Müller ½×£€ Ёлка Łódź 東京 Ελλάδα Müller",
        "\\Blank{Ελλάδα Müller ½×£€ Ёлка Łódź 東京}",
        // The shift of a centred or right-aligned line is measured in characters.
        "\\CENTER{Ёлка 東京} \\RIGHT{Ελλάδα ½×£€ Łódź Müller 東京 Ёлка}",
        // A cell wraps at its column's width and the row takes its height.
        "\\TABLE 12, 16 border 1 {\\TR{\\TD{Ёлка Łódź 東京} \\TD{Ελλάδα Müller ½×£€}}}",
    };
    auto Replace = [](std::string S, const std::string& From, const std::string& To) {
        for (size_t P = S.find(From); P != std::string::npos; P = S.find(From, P + To.size())) S.replace(P, From.size(), To);
        return S;
    };
    for (const std::string& Body : Bodies) {
        std::string Ascii = Body;
        for (const auto& [U, A] : Words) Ascii = Replace(Ascii, U, A);
        const TLayoutRun RU = RunOnSmallPage(Body);
        const TLayoutRun RA = RunOnSmallPage(Ascii);
        EXPECT_TRUE(RU.Messages.empty()) << Body;
        Lines Back;
        for (std::string L : RA.Images) {
            for (const auto& [U, A] : Words) L = Replace(L, A, U);
            Back.push_back(L);
        }
        EXPECT_EQ(RU.Images, Back) << Body;
        EXPECT_GE(RU.Images.size(), 3u) << Body; // at least two lines
    }
}

TEST(Text, FragmentsOfALineShareItsBottom)
{
    CheckCases({
        // ab (h 20) bottom 120; CD (size 20, h 40) lowers the bottom to 140,
        // and ab is re-based to 140 - 40 = 100; ef (h 20) sits on 140, top
        // 120; G (size 30, h 60) from that top lowers the bottom to 180 and
        // every fragment moves to 180 - 60 = 120. The next line starts at 180.
        {"a tall fragment after small ones", "ab \\Sz=20 CD \\Sz=10 ef \\Sz=30 G\\EOL x",
         {S(100, 120, "ab "), Z(20), S(130, 120, "CD "), Z(10), S(190, 120, "ef "), Z(30), S(220, 120, "G"), NL,
          S(100, 180, "x")}},
        // Three line breaks: the second adds an empty line as tall as the
        // last one (40), the third adds nothing.
        {"empty lines are as tall as the last line", "\\Sz=20 a\\EOL\\EOL\\EOL b",
         {Z(20), S(100, 100, "a"), NL, NL, NL, S(100, 180, "b")}},
    });
}

// The overflow test is made on a line's bottom against the body's bottom
// (500) before a fragment is placed. What stood on the line before stays on
// the old page; the new page runs its header (in its own font) and the body
// continues in the font of the break.
TEST(Text, LineBelowTheBodyGoesToTheNextPage)
{
    const std::string PageWithHeader =
        "\\Page{\\PSize 60 40 \\LMargin 10 \\RMargin 10 \\TMargin 10 \\BMargin 10 \\PageTop{\\it\\Sz=20 H}}";
    // Lines of size 50 are 100 px tall: a to d fill 100..500. "d " sits on
    // 400..500; E (size 60, h 120) would lower that line's bottom to 520 >
    // 500, so E opens page 2 at the body top; "d " stays on page 1. The
    // header starts at 100 - round(100 / 3) = 67. E is 60 wide, so f (bold)
    // starts at 160: the header's size 20 would have put it at 120.
    TLayoutRun R = RunLayout(PageWithHeader + "\\rm\\Sz=50 a\\EOL b\\EOL c\\EOL d \\Sz=60 E\\bd f", 254);
    const Lines Header = {"TIEChgFntI", Z(20), S(100, 67, "H"), NL};
    Lines Expected = {"TIEChgFnt(Arial, 10)", "TIENewPage(1)"};
    Expected.insert(Expected.end(), Header.begin(), Header.end());
    for (const std::string& L : Flat({"TIEChgFntN", Z(50), S(100, 100, "a"), NL, S(100, 200, "b"), NL,
                                      S(100, 300, "c"), NL, S(100, 400, "d "), Z(60), "TIENewPage(2)"}))
        Expected.push_back(L);
    Expected.insert(Expected.end(), Header.begin(), Header.end());
    for (const std::string& L : Flat({"TIEChgFnt(Arial, 60)", S(100, 100, "E"), "TIEChgFntB", S(160, 100, "f")}))
        Expected.push_back(L);
    EXPECT_EQ(R.Images, Expected);
    EXPECT_EQ(R.PageCount, 2);
    // The italic of the header did not reach the body of page 2.
    ASSERT_NE(LayoutCanvas, nullptr);
    EXPECT_EQ(LayoutCanvas->Font().Style(), TFontStyles(fsBold));
    EXPECT_EQ(LayoutCanvas->Font().Size(), 60);
}

// Positions are held within a billion pixels, also where a line's bottom is
// its top plus the height of an absurdly large font: a at size 10^9 (2 * 10^9
// high) after a skip to the limit must still break pages as the plain sums
// say, not as sums wrapped past the int range would. The line it cannot fit
// on is ended first, on page 2, and a itself opens page 3.
TEST(Text, HugeSizesKeepPositionsInRange)
{
    TLayoutRun R = RunOnSmallPage("\\Sz=1000000000 \\VSkip 99999999 a");
    EXPECT_EQ(R.Messages, Lines{});
    EXPECT_EQ(R.Images, Flat({Z(1000000000), Page(2, 1000000000), NL, Page(3, 1000000000), S(100, 100, "a")}));
}

// CENTER shifts a line by round((300 - LineRight) / 2), RIGHT by
// 300 - LineRight, where LineRight is the right end of the line's last
// fragment after trimming its blanks.
TEST(Text, AlignmentShiftsEachFinishedLine)
{
    CheckCases({
        {"center", "\\CENTER{abc}", {S(185, 100, "abc")}},  // (300 - 130) / 2 = 85
        {"right", "\\RIGHT{abc}", {S(270, 100, "abc")}},    // 300 - 130 = 170
        // LEFT changes nothing, not even the trailing blank of "abc ".
        {"left keeps blanks", "\\LEFT{abc }", {S(100, 100, "abc ")}},
        // CENTER trims "abc " first; untrimmed it would end at 140, not 130.
        {"center trims", "\\!{abc }", {S(185, 100, "abc")}},
        // At size 3 "a" ends at 103: (300 - 103) / 2 = 98.5 rounds to even 98.
        {"halves round to even", "\\Sz=3 \\!{a}", {Z(3), S(198, 100, "a")}},
        // Each wrapped line on its own, its kept blank trimmed: line 1 ends at
        // 290 (shift 5), line 2 at 140 (shift 80); RIGHT: 10 and 160.
        {"center wrapped lines", "\\!{aaaa bbbb cccc dddd eeee}",
         {S(105, 100, "aaaa bbbb cccc dddd"), NL, S(180, 120, "eeee")}},
        {"right wrapped lines", "\\>{aaaa bbbb cccc dddd eeee}",
         {S(110, 100, "aaaa bbbb cccc dddd"), NL, S(260, 120, "eeee")}},
        // 26 characters end at 360: a negative shift of -30 moves it left;
        // the empty line before it holds no text and moves nothing.
        {"wider than the area", "\\!{abcdefghijklmnopqrstuvwxyz}",
         {NL, S(70, 120, "abcdefghijklmnopqrstuvwxyz")}},
        // The last fragment (cd at 130..150) sets the shift, 150, for all.
        {"a line of several fragments", "\\>{ab \\bd cd}", {S(250, 100, "ab"), "TIEChgFntB", S(280, 100, "cd")}},
        // The write position is not shifted: def follows the unshifted abc.
        {"text after the block", "\\!{abc}def", {S(185, 100, "abc"), S(130, 100, "def")}},
    });
}

// An aligned block swallows any failure of its children and leaves their
// output unaligned; a cancel takes effect at the next element of the
// enclosing block.
TEST(Text, AlignedBlockSwallowsFailuresOfItsChildren)
{
    for (bool Cancel : {false, true}) {
        SCOPED_TRACE(Cancel ? "cancel" : "error");
        TLayoutOptions O;
        O.BeforeRun = [Cancel] {
            auto* Block = dynamic_cast<TAlignedText*>(PrgList->Items[1]);
            ASSERT_NE(Block, nullptr);
            auto* F = new TFailing;
            F->Cancel = Cancel;
            Block->Add(F);
        };
        TLayoutRun R = RunOnSmallPage("\\!{abc}def", O);
        EXPECT_EQ(R.Messages, Lines{});
        EXPECT_EQ(R.Cancelled, Cancel);
        if (Cancel)
            EXPECT_EQ(R.Images, Lines{S(100, 100, "abc")});
        else
            EXPECT_EQ(R.Images, (Lines{S(100, 100, "abc"), S(130, 100, "def")}));
    }
}

// Lines of size 100 are 200 px tall: two fit on a page (100..300, 300..500).
TEST(Text, KeepTogetherMovesACutGroupToTheNextPage)
{
    CheckCases({
        {"a group that fits runs once", "\\Sz=100 \\NOBREAK{a}", {Z(100), S(100, 100, "a")}},
        // b\c would be cut after b: the first output (b, c and the begun
        // page 2) is withdrawn and the group runs again on a fresh page 2.
        {"a cut group runs again on a new page", "\\Sz=100 a\\EOL\\Blank{b\\EOL c}",
         {Z(100), S(100, 100, "a"), NL, Page(2, 100), S(100, 100, "b"), NL, S(100, 300, "c")}},
        // Taller than a page but started lower down: moved once, then broken.
        {"a tall group moves once, then breaks", "\\Sz=100 x\\EOL\\NOBREAK{a\\EOL b\\EOL c}",
         {Z(100), S(100, 100, "x"), NL, Page(2, 100), S(100, 100, "a"), NL, S(100, 300, "b"), NL, Page(3, 100),
          S(100, 100, "c")}},
        // Already at the top of the body a retry gains nothing and would
        // leave page 1 blank: the group simply breaks.
        {"a tall group at the page top breaks in place", "\\Sz=100 \\NOBREAK{a\\EOL b\\EOL c}",
         {Z(100), S(100, 100, "a"), NL, S(100, 300, "b"), NL, Page(2, 100), S(100, 100, "c")}},
        // On the top line after other text (size 50: lines 100 tall, four to
        // a page) the group would begin at the same height on a fresh page,
        // but x stands before it: a keep-together group is never cut there,
        // it moves whole (and, taller than a page, breaks on page 2).
        {"a tall group after text on the top line moves", "\\Sz=50 x \\NOBREAK{a\\EOL b\\EOL c\\EOL d\\EOL e}",
         {Z(50), S(100, 100, "x "), Page(2, 50), S(100, 100, "a"), NL, S(100, 200, "b"), NL, S(100, 300, "c"), NL,
          S(100, 400, "d"), NL, Page(3, 50), S(100, 100, "e")}},
    });
}

// Groups that begin on the body's first line, on a page whose body is 10
// characters wide and two lines tall (x 200..300, y 200..240 at 254 dpi).
// After other text a cut group moves whole to the next page: in the first
// case the word wrap puts bbbbbbbbbb under a, and c would fall on page 2; the
// box of the second (cut back to the body's right edge) holds four lines, so
// on page 2 it breaks as any group taller than a page does. At the top of an
// empty body it stays, also under a header, whose output is no part of the
// body: moving it would leave a page with nothing in its body.
TEST(Text, GroupOnTheFirstLineMovesOnlyAfterOtherOutput)
{
    const std::string Page = "\\Page{\\PSize 100 100 \\BMargin 76 \\RMargin 70}";
    const std::string Header = "\\Page{\\PSize 100 100 \\BMargin 76 \\RMargin 70 \\PageTop{H}}";
    const struct {
        std::string Script;
        Lines Images;
    } Cases[] = {
        {Page + "a\\Blank{bbbbbbbbbb\\EOL c}",
         {S(200, 200, "a"), "TIENewPage(2)", "TIEChgFnt(Arial, 10)", S(200, 200, "bbbbbbbbbb"), NL,
          S(200, 220, "c")}},
        {Page + "x\\Box 30 {a\\EOL b\\EOL c\\EOL d}",
         {S(200, 200, "x"), "TIENewPage(2)", "TIEChgFnt(Arial, 10)", S(210, 200, "a"), NL, S(210, 220, "b"), NL,
          "TIENewPage(3)", "TIEChgFnt(Arial, 10)", S(200, 200, "c"), NL, S(200, 220, "d"), NL}},
        {Header + "\\Sz 10 \\Blank{a\\EOL b\\EOL c}",
         {S(200, 133, "H"), NL, Z(10), S(200, 200, "a"), NL, S(200, 220, "b"), NL, "TIENewPage(2)",
          S(200, 133, "H"), NL, "TIEChgFnt(Arial, 10)", S(200, 200, "c")}},
    };
    for (const auto& C : Cases) {
        const TLayoutRun R = RunLayout(C.Script, 254);
        Lines Expected = {"TIEChgFnt(Arial, 10)", "TIENewPage(1)"};
        Expected.insert(Expected.end(), C.Images.begin(), C.Images.end());
        EXPECT_EQ(R.Images, Expected) << C.Script;
        EXPECT_EQ(R.Messages, Lines{}) << C.Script;
    }
}

namespace {

// Counts its runs and prints nothing.
class TRunCounter : public TPrgElem {
public:
    int* Runs;
    explicit TRunCounter(int* R) : Runs(R) {}
    bool Exec() override
    {
        ++*Runs;
        return true;
    }
};

} // namespace

namespace {

// Lays out Depth keep-together groups nested in one another, each opened by
// Level and holding at its core three short lines that do not fit the page
// with all the levels' lines; returns how often the core ran.
int RunsOfNestedGroups(int Depth, const std::string& Level)
{
    std::string Script = "\\Sz=100 top\\EOL ";
    for (int i = 0; i < Depth; ++i) Script += Level;
    Script += "a\\EOL b\\EOL c" + std::string(static_cast<size_t>(Depth), '}');
    int Runs = 0;
    TLayoutOptions O;
    O.BeforeRun = [&Runs] {
        TBlock* B = PrgList;
        while (B->Items.Count() > 0) {
            auto* Inner = dynamic_cast<TBlock*>(B->Items[B->Items.Count() - 1]);
            if (!Inner) break;
            B = Inner;
        }
        ASSERT_NE(B, PrgList);
        B->Add(new TRunCounter(&Runs));
    };
    TLayoutRun R = RunOnSmallPage(Script, O);
    EXPECT_EQ(R.Messages, Lines{});
    EXPECT_EQ(R.Images.back(), S(100, 100, "c"));
    return Runs;
}

} // namespace

// Groups nested in groups, each taller than a page and each beginning below
// the top of the body: every level that crosses a page runs its content
// twice, so unchecked the innermost content would run 2^depth times (a
// million at depth 20). A group inside two enclosing groups that already run
// again is not withdrawn, which keeps the work linear in the depth.
TEST(Text, NestedKeepTogetherGroupsDoLinearWork)
{
    const int Runs = RunsOfNestedGroups(20, "x \\Blank{");
    EXPECT_GT(Runs, 1);
    EXPECT_LE(Runs, 4 * 20);
}

// The same with each level on a line of its own, so that every level begins
// below the top of the body on every run: a level that retries while an
// enclosing level on its first run will be withdrawn anyway only wastes its
// work, since that level's second run lays it out again. Retrying each such
// level ran the innermost content some depth^2 / 2 times (1800 here, and
// seconds of work for a script of a few kilobytes); the outermost level that
// will retry now does it alone, and the content runs a few times whatever
// the depth.
TEST(Text, DeepNestOfKeepTogetherLinesRunsTheContentAFewTimes)
{
    const int Runs = RunsOfNestedGroups(60, "x\\EOL \\Blank{");
    EXPECT_GT(Runs, 1);
    EXPECT_LE(Runs, 4);
}

// Title only groups: its block builds and prints exactly what the same
// content without the command and braces would.
TEST(Text, TitlePrintsItsBlockAsIfUnbraced)
{
    TLayoutRun WithTitle = RunOnSmallPage("\\Title{ab \\bd cd}");
    TLayoutRun Without = RunOnSmallPage("ab \\bd cd");
    EXPECT_EQ(WithTitle.Tree, Without.Tree);
    EXPECT_EQ(WithTitle.Images, Without.Images);
    EXPECT_EQ(WithTitle.Images, (Lines{S(100, 100, "ab "), "TIEChgFntB", S(130, 100, "cd")}));
}

// The date of parsing in the locale's short format. SOURCE_DATE_EPOCH fixes
// the moment and is read in UTC: 1700006399 is 2023-11-14 23:59:59 UTC,
// already the 15th in a zone nine hours ahead.
TEST(Text, DateHonoursSourceDateEpoch)
{
    TEnvVar Locale("LC_ALL", "C"); // %x in the C locale is mm/dd/yy
    TEnvVar Zone("TZ", "UTC-9");
    {
        TEnvVar Epoch("SOURCE_DATE_EPOCH", "1700006399");
        EXPECT_EQ(RunOnSmallPage("\\Date").Images, Lines{S(100, 100, "11/14/23")});
    }
    // Without it (or with a value that is no number) the date is today's,
    // in the local zone.
    TEnvVar Epoch("SOURCE_DATE_EPOCH", "soon");
    std::time_t Now = std::time(nullptr);
    char Today[16];
    std::strftime(Today, sizeof Today, "%m/%d/%y", std::localtime(&Now));
    EXPECT_EQ(ShortDateText(), Today);
}

// A failed aligned block leaves nothing behind: the element and what was
// parsed into it are taken out before the error is shown.
TEST(Text, FailedAlignedBlockIsRemoved)
{
    layout_fixture::RunErrorCases({
        {"a\\CENTER x", "Expected is: \"{\""},
        {"a\\RIGHT{b \\bd", "Expected is: \"}\""},
        {"a\\<{b \\!{c}", "Expected is: \"}\""},
    }, Lines{"TBlock", "  TPage", "  TFontA(Arial, 10)", "  TText('a')"});
}

TEST(Text, KindNamesFollowTheConstructors)
{
    TText T;
    TNewLine N;
    TAlignedText A;
    TPENoBreakSeries K;
    TTitle Ti;
    EXPECT_STREQ(T.KindName, "TText");
    EXPECT_STREQ(N.KindName, "TPrgElem");
    EXPECT_STREQ(A.KindName, "TAlignedText");
    EXPECT_EQ(A.Alignment, taLeft);
    EXPECT_STREQ(K.KindName, "TBlock");
    EXPECT_STREQ(Ti.KindName, "TBlock");
}
