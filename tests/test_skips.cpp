// The skips: where the next text lands after \Skip, \HSkip and \VSkip, and
// what a skip past the right edge or below the body does to the next line.
//
// Fixed metrics at 254 dpi: 1 mm is 10 pixels; the default A4 page has its
// body from X 200 to 1900 and Y 200 to 2770; Arial 10 is 10 pixels a
// character and 20 pixels high.
#include <gtest/gtest.h>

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

TEST(Skips, MoveTheNextText)
{
    RunCases({
        // A tab 50 mm from the left margin: 200 + 500.
        {"Skip", "\\Skip 50 x", {"TIEImgStr(x:700, y:200, str: 'x')"}},
        // The tab is absolute: it goes back over "abcdefghij" (200 to 300)
        // and the next text overprints it.
        {"Skip back over text", "abcdefghij\\Skip 5 x",
         {"TIEImgStr(x:200, y:200, str: 'abcdefghij')", "TIEImgStr(x:250, y:200, str: 'x')"}},
        // Relative: "ab" ends at 220, three millimetres on is 250.
        {"HSkip", "ab\\HSkip 3 c",
         {"TIEImgStr(x:200, y:200, str: 'ab')", "TIEImgStr(x:250, y:200, str: 'c')"}},
        // The later text is 10 px lower than the line's top, so the line's
        // bottom moves down to 320 and "ab" is moved down with it.
        {"VSkip in a line", "ab\\VSkip 10 cd",
         {"TIEImgStr(x:200, y:300, str: 'ab')", "TIEImgStr(x:220, y:300, str: 'cd')"}},
        // The position is already below the line's bottom (220): the line
        // break after the skip adds no empty line, "cd" lands at 220 + 100.
        {"line break after VSkip", "ab\\/\\VSkip 10\\/cd",
         {"TIEImgStr(x:200, y:200, str: 'ab')", "TIENewLine", "TIENewLine", "TIEImgStr(x:200, y:320, str: 'cd')"}},
        // Names are matched in any case; blanks and comments may stand
        // before the number.
        {"case and comment", "\\hskip # far\n 3 c", {"TIEImgStr(x:230, y:200, str: 'c')"}},
    });
}

// A skip never checks the writing area; the next text does.
TEST(Skips, PastTheRightEdgeOrBelowTheBody)
{
    RunCases({
        // 200 + 2000 is past the wrap limit 1900: "x" starts a new line, and
        // since nothing stood on this one, an empty line as tall as the text
        // comes first.
        {"HSkip past the edge, empty line", "\\HSkip 200 x",
         {"TIENewLine", "TIEImgStr(x:200, y:220, str: 'x')"}},
        // With "ab" on the line the wrap simply ends that line.
        {"HSkip past the edge after text", "ab\\HSkip 200 c",
         {"TIEImgStr(x:200, y:200, str: 'ab')", "TIENewLine", "TIEImgStr(x:200, y:220, str: 'c')"}},
        // 220 + 2600 lies below the body's bottom 2770: the next line opens
        // page 2 at the body's top, and the skipped distance is gone.
        {"VSkip below the body", "ab\\/\\VSkip 260 cd",
         {"TIEImgStr(x:200, y:200, str: 'ab')", "TIENewLine", "TIENewPage(2)", "TIEChgFnt(Arial, 10)",
          "TIEImgStr(x:200, y:200, str: 'cd')"}},
    });
}

// \Skip measures from the page's margin inside a box too; a tab left of the
// box's area is pulled back to its left edge by the next text.
TEST(Skips, FixedSkipInABoxCountsFromThePageMargin)
{
    RunCases({
        // The box starts at 200 + 500 = 700; \Skip 60 is 200 + 600 = 800.
        {"inside the box", "\\HSkip 50\\Box 100 {a\\Skip 60 b}",
         {"TIEImgStr(x:700, y:200, str: 'a')", "TIEImgStr(x:800, y:200, str: 'b')", "TIENewLine"}},
        // 200 + 100 = 300 lies left of the box: "b" goes to the box's left.
        {"left of the box", "\\HSkip 50\\Box 100 {a\\Skip 10 b}",
         {"TIEImgStr(x:700, y:200, str: 'a')", "TIEImgStr(x:700, y:200, str: 'b')", "TIENewLine"}},
    });
}

// A distance is one unsigned whole number: no sign, no "=", no fraction.
TEST(Skips, AmountMustBeANumber)
{
    // No half-built element is left in the tree.
    layout_fixture::RunErrorCases({
        {"\\Skip -5 x", "Number expected"},
        {"\\HSkip = 5 x", "Number expected"},
        {"\\VSkip x", "Number expected"},
        {"\\VSkip", "Number expected"},
    }, Lines{"TBlock", "  TPage", "  TFontA(Arial, 10)"});
}
