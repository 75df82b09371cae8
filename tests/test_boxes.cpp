// Boxes: width and border clause, the inset of the content, the frame, boxes
// side by side and nested, the cut at the page body's right edge, a box moved
// whole to the next page and one taller than a page, and the parse errors.
//
// Fixed metrics at 254 dpi: 1 mm is 10 pixels; the default A4 page has its
// body from X 200 to 1900 and Y 200 to 2770; Arial 10 is 10 pixels a
// character and 20 pixels high.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "layout_fixture.h"

using namespace quillet;

using layout_fixture::FirstLines;
using layout_fixture::RunLayout;

namespace {

using layout_fixture::Body;
using layout_fixture::Case;
using layout_fixture::Lines;
using layout_fixture::RunCases;

} // namespace

TEST(Boxes, WidthBorderAndFrame)
{
    RunCases({
        // 40 mm from 200 is 600; without a border there is no frame and no
        // inset. The text after the box starts at its right edge, on its top
        // line.
        {"no border", "\\Box 40 {text}after",
         {"TIEImgStr(x:200, y:200, str: 'text')", "TIENewLine", "TIEImgStr(x:600, y:200, str: 'after')"}},
        // The keyword and the "=" may be written.
        {"width =", "\\Box width = 40 {text}after",
         {"TIEImgStr(x:200, y:200, str: 'text')", "TIENewLine", "TIEImgStr(x:600, y:200, str: 'after')"}},
        // "border" alone is 1 pixel: content inset to (201, 201); the frame's
        // right bar starts at 600 - 1, its bottom bar under the content (221).
        {"border", "\\Box 40 border {x}",
         {"TIEImgStr(x:201, y:201, str: 'x')", "TIENewLine", "TIEFrame(200,200:599,221;1)"}},
        // 3 pixels, with or without "=", in any case.
        {"border 3", "\\Box 40 border 3 {x}",
         {"TIEImgStr(x:203, y:203, str: 'x')", "TIENewLine", "TIEFrame(200,200:597,223;3)"}},
        {"BORDER = 3", "\\BOX WIDTH 40 BORDER = 3 {x}",
         {"TIEImgStr(x:203, y:203, str: 'x')", "TIENewLine", "TIEFrame(200,200:597,223;3)"}},
        // The content wraps at the inner edge 279: "aaaa bbbb" is 90 px
        // wide and does not fit after 201.
        {"wraps inside", "\\Box 8 border {aaaa bbbb}",
         {"TIEImgStr(x:201, y:201, str: 'aaaa ')", "TIENewLine", "TIEImgStr(x:201, y:221, str: 'bbbb')", "TIENewLine",
          "TIEFrame(200,200:279,241;1)"}},
        // An empty framed box is a frame of no height.
        {"empty", "\\Box 40 border {}", {"TIENewLine", "TIEFrame(200,200:599,200;1)"}},
    });
}

// Padding keeps the content off the frame: the text moves in by it on the
// left and top, wraps the padding before the right bar, and the bottom bar
// lies the padding below the content. The frame itself stays where it was
// (its left, top and right bars); 1 mm is 10 pixels.
TEST(Boxes, Padding)
{
    RunCases({
        // 1 + 15 pixels in; the bottom bar at 216 + 20 + 15.
        {"pad 1.5", "\\Box 40 border 1 pad 1.5 {x}",
         {"TIEImgStr(x:216, y:216, str: 'x')", "TIENewLine", "TIEFrame(200,200:599,251;1)"}},
        // Before the border, with "=", in any case; 0.25 mm is 2.5 pixels,
        // rounded to the even 2.
        {"PAD = 0.25 first", "\\Box 40 PAD = 0.25 border 3 {x}",
         {"TIEImgStr(x:205, y:205, str: 'x')", "TIENewLine", "TIEFrame(200,200:597,227;3)"}},
        // Without a border there is no frame, only the space.
        {"pad alone", "\\Box 40 pad 2 {x}after",
         {"TIEImgStr(x:220, y:220, str: 'x')", "TIENewLine", "TIEImgStr(x:600, y:240, str: 'after')"}},
        // The content wraps at 279 - 10: "aaa bbb" (70 px) does not fit
        // after 211.
        {"wraps inside the padding", "\\Box 8 border pad 1 {aaa bbb}",
         {"TIEImgStr(x:211, y:211, str: 'aaa ')", "TIENewLine", "TIEImgStr(x:211, y:231, str: 'bbb')", "TIENewLine",
          "TIEFrame(200,200:279,261;1)"}},
    });
}

// A word wider than the box breaks between characters, so that no text
// stands outside it: the box of 5 mm with a 1-pixel border holds 48 pixels,
// four characters, from 201 to 249.
TEST(Boxes, OverlongWordBreaksInsideTheBox)
{
    RunCases({
        {"alone", "\\Box 5 border {abcdefghij}",
         {"TIEImgStr(x:201, y:201, str: 'abcd')", "TIENewLine", "TIEImgStr(x:201, y:221, str: 'efgh')", "TIENewLine",
          "TIEImgStr(x:201, y:241, str: 'ij')", "TIENewLine", "TIEFrame(200,200:249,261;1)"}},
        // Characters, not bytes: no letter is cut in two.
        {"letters of several bytes", "\\Box 5 border {абвгдежзий}",
         {"TIEImgStr(x:201, y:201, str: 'абвг')", "TIENewLine", "TIEImgStr(x:201, y:221, str: 'дежз')", "TIENewLine",
          "TIEImgStr(x:201, y:241, str: 'ий')", "TIENewLine", "TIEFrame(200,200:249,261;1)"}},
        // After a word it starts a line of its own, and the words after its
        // last piece follow it on that line as long as they fit.
        {"between words", "\\Box 5 border {ab cdefgh k lm}",
         {"TIEImgStr(x:201, y:201, str: 'ab ')", "TIENewLine", "TIEImgStr(x:201, y:221, str: 'cdef')", "TIENewLine",
          "TIEImgStr(x:201, y:241, str: 'gh k ')", "TIENewLine", "TIEImgStr(x:201, y:261, str: 'lm')", "TIENewLine",
          "TIEFrame(200,200:249,281;1)"}},
        // After an earlier text element on the line too.
        {"after other text", "\\Box 5 border {ab\\bd cdefg}",
         {"TIEImgStr(x:201, y:201, str: 'ab')", "TIEChgFntB", "TIENewLine", "TIEImgStr(x:201, y:221, str: 'cdef')",
          "TIENewLine", "TIEImgStr(x:201, y:241, str: 'g')", "TIENewLine", "TIEFrame(200,200:249,261;1)"}},
    });
}

TEST(Boxes, SideBySide)
{
    RunCases({
        // The second box starts on the first one's right bar (499). The
        // text after them sits on the line's bottom, which is below the
        // bars (222): 222 - 20 = 202. After a line break the text goes on
        // below the boxes.
        {"two boxes", "\\Box 30 border {a}\\Box 30 border {b}after\\/next",
         {"TIEImgStr(x:201, y:201, str: 'a')", "TIENewLine", "TIEFrame(200,200:499,221;1)",
          "TIEImgStr(x:500, y:201, str: 'b')", "TIENewLine", "TIEFrame(499,200:798,221;1)",
          "TIEImgStr(x:798, y:202, str: 'after')", "TIENewLine", "TIEImgStr(x:200, y:222, str: 'next')"}},
        // The next line starts below the taller box: its content ends at
        // 241, its bottom bar at 242.
        {"below the taller", "\\Box 30 border {a}\\Box 30 border {b\\/c}\\/next",
         {"TIEImgStr(x:201, y:201, str: 'a')", "TIENewLine", "TIEFrame(200,200:499,221;1)",
          "TIEImgStr(x:500, y:201, str: 'b')", "TIENewLine", "TIEImgStr(x:500, y:221, str: 'c')", "TIENewLine",
          "TIEFrame(499,200:798,241;1)", "TIENewLine", "TIEImgStr(x:200, y:242, str: 'next')"}},
    });
}

TEST(Boxes, Nested)
{
    RunCases({
        // The outer box's text "ab " ends at 232, where the inner box
        // starts, at the line's top 202. The inner text's bottom (223)
        // becomes the line's bottom, so "ab " moves down to 203. The outer
        // frame closes under the inner frame's bottom bar (224).
        {"box in a box", "\\Box 100 border 2 {ab \\Box 40 border {x}}",
         {"TIEImgStr(x:202, y:203, str: 'ab ')", "TIEImgStr(x:233, y:203, str: 'x')", "TIENewLine",
          "TIEFrame(232,202:631,223;1)", "TIENewLine", "TIEFrame(200,200:1198,224;2)"}},
    });
}

// A box whose right edge would reach the page body's right edge (1900)
// takes the enclosing area's edge instead: from 1700 a 40 mm box would end
// at 2100.
TEST(Boxes, CutBackAtTheBodysEdge)
{
    RunCases({
        {"cut back", "\\HSkip 150\\Box 40 border {x}",
         {"TIEImgStr(x:1701, y:201, str: 'x')", "TIENewLine", "TIEFrame(1700,200:1899,221;1)"}},
        // Ending exactly on the edge is the same box either way.
        {"exactly on the edge", "\\HSkip 130\\Box 40 border {x}",
         {"TIEImgStr(x:1501, y:201, str: 'x')", "TIENewLine", "TIEFrame(1500,200:1899,221;1)"}},
    });
}

// A box whose content crosses the body's bottom is laid out again at the top
// of the next page; the first attempt's output is withdrawn.
TEST(Boxes, MovedWholeToTheNextPage)
{
    // "ab" ends its line at 2760; the box's second line would end at 2781,
    // below 2770. The box goes to page 2 at its old X (220). "ab" keeps the
    // place the box's first line gave it (its bottom on the box's first
    // line, 2761). The line after the box continues under it (242) on page
    // 2, not at the old page's line bottom.
    const auto R = RunLayout("\\VSkip 254 ab\\Box 40 border {c\\/d}\\/next", 254);
    EXPECT_TRUE(R.Messages.empty());
    EXPECT_EQ(R.PageCount, 2);
    EXPECT_EQ(Body(R), (Lines{"TIEImgStr(x:200, y:2741, str: 'ab')",
                              "TIENewPage(2)", "TIEChgFnt(Arial, 10)",
                              "TIEImgStr(x:221, y:201, str: 'c')", "TIENewLine",
                              "TIEImgStr(x:221, y:221, str: 'd')", "TIENewLine",
                              "TIEFrame(220,200:619,241;1)",
                              "TIENewLine", "TIEImgStr(x:200, y:242, str: 'next')"}));
    // A padded box keeps its padding on the fresh page: the content 1 + 10
    // pixels in, the bottom bar 10 below it. On page 1 its first line, 10
    // pixels lower, gave "ab" its bottom.
    const auto P = RunLayout("\\VSkip 254 ab\\Box 40 border pad 1 {c\\/d}\\/next", 254);
    EXPECT_TRUE(P.Messages.empty());
    EXPECT_EQ(Body(P), (Lines{"TIEImgStr(x:200, y:2751, str: 'ab')",
                              "TIENewPage(2)", "TIEChgFnt(Arial, 10)",
                              "TIEImgStr(x:231, y:211, str: 'c')", "TIENewLine",
                              "TIEImgStr(x:231, y:231, str: 'd')", "TIENewLine",
                              "TIEFrame(220,200:619,261;1)",
                              "TIENewLine", "TIEImgStr(x:200, y:262, str: 'next')"}));
}

// A box taller than a page. Page: 100 mm wide, 60 mm high, body from Y 100
// to 500 and X 200 to 800; Arial 50 is 100 px high, so at most four lines
// of the box fit on a page, and its five never do.
TEST(Boxes, TallerThanAPage)
{
    const std::string Page = "\\Page{\\PSize 60 100 \\TMargin 10 \\BMargin 10 \\RMargin 20}\\Sz 50 ";
    {
        // Begun below the top (200), the box is moved to page 2 and breaks
        // there on its second run, at the body's full width on page 3.
        const auto R = RunLayout(Page + "x\\/\\Box 40 border {a\\/b\\/c\\/d\\/e}y", 254);
        EXPECT_TRUE(R.Messages.empty());
        EXPECT_EQ(R.PageCount, 3);
        EXPECT_EQ(R.Images, (Lines{
            "TIEChgFnt(Arial, 10)", "TIENewPage(1)", "TIEChgFntZ(50)",
            "TIEImgStr(x:200, y:100, str: 'x')", "TIENewLine",
            "TIENewPage(2)", "TIEChgFnt(Arial, 50)",
            "TIEImgStr(x:201, y:101, str: 'a')", "TIENewLine",
            "TIEImgStr(x:201, y:201, str: 'b')", "TIENewLine",
            "TIEImgStr(x:201, y:301, str: 'c')", "TIENewLine",
            "TIENewPage(3)", "TIEChgFnt(Arial, 50)",
            "TIEImgStr(x:200, y:100, str: 'd')", "TIENewLine",
            "TIEImgStr(x:200, y:200, str: 'e')", "TIENewLine",
            // One frame, on the last page, from the second run's top; the
            // text after the box starts on its right bar, on the line's
            // bottom (301).
            "TIEFrame(200,100:599,300;1)",
            "TIEImgStr(x:599, y:201, str: 'y')"}));
    }
    {
        // Begun at the top of the body, the box would find no more room on
        // the next page: it breaks at once instead of leaving page 1 empty.
        const auto R = RunLayout(Page + "\\Box 40 border {a\\/b\\/c\\/d\\/e}", 254);
        EXPECT_TRUE(R.Messages.empty());
        EXPECT_EQ(R.PageCount, 2);
        EXPECT_EQ(R.Images, (Lines{
            "TIEChgFnt(Arial, 10)", "TIENewPage(1)", "TIEChgFntZ(50)",
            "TIEImgStr(x:201, y:101, str: 'a')", "TIENewLine",
            "TIEImgStr(x:201, y:201, str: 'b')", "TIENewLine",
            "TIEImgStr(x:201, y:301, str: 'c')", "TIENewLine",
            "TIENewPage(2)", "TIEChgFnt(Arial, 50)",
            "TIEImgStr(x:200, y:100, str: 'd')", "TIENewLine",
            "TIEImgStr(x:200, y:200, str: 'e')", "TIENewLine",
            "TIEFrame(200,100:599,300;1)"}));
    }
}

// A box whose first run crossed two page breaks before it was withdrawn:
// both page starts are undone, so the pages go on 1, 2, 3. Seven lines of
// Arial 50 from Y 200: two on page 1, four on page 2, one on page 3; on the
// second run, from the top of page 2, three and four.
TEST(Boxes, RetryAfterTwoPageBreaksKeepsThePageNumbers)
{
    const auto R = RunLayout("\\Page{\\PSize 60 100 \\TMargin 10 \\BMargin 10 \\RMargin 20}\\Sz 50 "
                             "x\\/\\Box 40 border {a\\/b\\/c\\/d\\/e\\/f\\/g}", 254);
    EXPECT_TRUE(R.Messages.empty());
    EXPECT_EQ(R.PageCount, 3);
    Lines Pages;
    for (const std::string& L : R.Images)
        if (L.rfind("TIENewPage(", 0) == 0) Pages.push_back(L);
    EXPECT_EQ(Pages, (Lines{"TIENewPage(1)", "TIENewPage(2)", "TIENewPage(3)"}));
}

// Boxes nested deeply, each below a line of its own, around content three
// pages long: every level crosses the page on both of its runs. The run ends
// (a level inside two enclosing boxes that are running again does not retry
// as well; otherwise each level would double the work of those inside it),
// and each line and each frame is laid out once.
TEST(Boxes, DeepNestingOfTallBoxesEnds)
{
    constexpr int Depth = 40, LineCount = 400;
    std::string Script;
    for (int i = 0; i < Depth; ++i) Script += "x\\/\\Box 100 border {";
    for (int i = 0; i < LineCount; ++i) Script += "line\\/";
    Script += std::string(Depth, '}');
    const auto R = RunLayout(Script, 254);
    EXPECT_TRUE(R.Messages.empty());
    EXPECT_EQ(std::count_if(R.Images.begin(), R.Images.end(),
                            [](const std::string& L) { return L.find("str: 'line')") != std::string::npos; }),
              LineCount);
    EXPECT_EQ(std::count_if(R.Images.begin(), R.Images.end(),
                            [](const std::string& L) { return L.rfind("TIEFrame(", 0) == 0; }),
              Depth);
}

TEST(Boxes, ParseErrors)
{
    // The half-built box is gone; what came before it stays.
    layout_fixture::RunErrorCases({
        {"a\\Box {x}", "Number expected"},
        {"a\\Box height 40 {x}", "Expected is: \"WIDTH\""},
        {"a\\Box width = {x}", "Number expected"},
        {"a\\Box 40 border = {x}", "Number expected"},
        {"a\\Box 40 pad {x}", "Number expected"},
        {"a\\Box 40 pad = border {x}", "Number expected"},
        // A fraction is written straight after the digits.
        {"a\\Box 40 pad 1 .5 {x}", "Expected is: \"{\""},
        {"a\\Box 40 x", "Expected is: \"{\""},
        {"a\\Box 40 {x", "Expected is: \"}\""},
    }, Lines{"TBlock", "  TPage", "  TFontA(Arial, 10)", "  TText('a')"});
}
