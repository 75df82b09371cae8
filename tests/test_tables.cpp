// Tables: column widths and rules, rows as tall as their tallest cell, the
// header above the first row and again above a row that moved to a new page,
// cells that are not fitted to the columns, and the parse errors.
//
// Fixed metrics at 254 dpi: 1 mm is 10 pixels; the default A4 page has its
// body from X 200 to 1900 and Y 200 to 2770; Arial 10 is 10 pixels a
// character and 20 pixels high. With rules of thickness B a cell of width W
// starting at X has its content from X + B to X + W - B, where the next
// column's rule begins; the row's bottom rule lies under the tallest cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "boxes.h"
#include "layout_fixture.h"
#include "skips.h"
#include "tables.h"

using namespace quillet;

using layout_fixture::FirstLines;
using layout_fixture::RunLayout;

namespace {

using layout_fixture::Body;
using layout_fixture::Case;
using layout_fixture::Lines;
using layout_fixture::RunCases;

// One row of columns 30 and 40 mm with 1-pixel rules, from (200, 200): the
// cells start at 200 and 499, the right edge's rule at 898; the row's
// bottom is under "a" and "b" (221) plus the rule.
const Lines OneRow = {
    "TIEImgStr(x:201, y:201, str: 'a')", "TIENewLine",
    "TIEImgStr(x:500, y:201, str: 'b')", "TIENewLine",
    "TIELine(200,200:200,222;1)", "TIELine(499,200:499,222;1)", "TIELine(898,200:898,222;1)",
    "TIELine(200,221:899,221;1)", "TIELine(200,200:898,200;1)"};

Lines Plus(Lines L, const Lines& More)
{
    L.insert(L.end(), More.begin(), More.end());
    return L;
}

} // namespace

TEST(Tables, ColumnWidthsAndRules)
{
    RunCases({
        // Commas, blanks, the keyword and "=" all declare the same columns.
        {"commas", "\\TABLE 30, 40 {\\TR{\\TD{a}\\TD{b}}}", OneRow},
        {"cols =", "\\TABLE cols = 30 40 {\\TR{\\TD{a}\\TD{b}}}", OneRow},
        {"COLS", "\\table COLS 30,40{\\tr{\\td{a}\\td{b}}}", OneRow},
        // After the table the text goes on below its last rule.
        {"text after", "\\TABLE 30 40 {\\TR{\\TD{a}\\TD{b}}}after",
         Plus(OneRow, {"TIEImgStr(x:200, y:222, str: 'after')"})},
        // Rules of 2 pixels: the content is inset by 2, the second cell
        // starts at 200 + 300 - 2, the right edge's rule at 498 + 400 - 2.
        {"border 2", "\\TABLE 30 40 border 2 {\\TR{\\TD{a}\\TD{b}}}",
         {"TIEImgStr(x:202, y:202, str: 'a')", "TIENewLine", "TIEImgStr(x:500, y:202, str: 'b')", "TIENewLine",
          "TIELine(200,200:200,224;2)", "TIELine(498,200:498,224;2)", "TIELine(896,200:896,224;2)",
          "TIELine(200,222:898,222;2)", "TIELine(200,200:896,200;2)"}},
        // No rules at all; the rows still follow one another.
        {"border 0", "\\TABLE 30 40 border 0 {\\TR{\\TD{a}\\TD{b}}\\TR{\\TD{c}\\TD{d}}}after",
         {"TIEImgStr(x:200, y:200, str: 'a')", "TIENewLine", "TIEImgStr(x:500, y:200, str: 'b')", "TIENewLine",
          "TIEImgStr(x:200, y:220, str: 'c')", "TIENewLine", "TIEImgStr(x:500, y:220, str: 'd')", "TIENewLine",
          "TIEImgStr(x:200, y:240, str: 'after')"}},
    });
}

// A cell that wraps makes the whole row taller: every rule of the row runs
// down to its bottom, and the next row starts on its bottom rule.
TEST(Tables, RowIsAsTallAsItsTallestCell)
{
    RunCases({
        // The second column is 6 mm: content from 500 to 558, so the
        // 40-pixel words stand one to a line (the wrapped lines keep their
        // joining blank). Three lines end at 261, the bottom rule at 261.
        {"wrapped cell", "\\TABLE 30 6 {\\TR{\\TD{a}\\TD{bbbb cccc dddd}}\\TR{\\TD{e}\\TD{f}}}",
         {"TIEImgStr(x:201, y:201, str: 'a')", "TIENewLine",
          "TIEImgStr(x:500, y:201, str: 'bbbb ')", "TIENewLine", "TIEImgStr(x:500, y:221, str: 'cccc ')", "TIENewLine",
          "TIEImgStr(x:500, y:241, str: 'dddd')", "TIENewLine",
          "TIELine(200,200:200,262;1)", "TIELine(499,200:499,262;1)", "TIELine(558,200:558,262;1)",
          "TIELine(200,261:559,261;1)", "TIELine(200,200:558,200;1)",
          // A row written directly in the table closes its top too; its
          // top rule is the previous row's bottom rule.
          "TIEImgStr(x:201, y:262, str: 'e')", "TIENewLine", "TIEImgStr(x:500, y:262, str: 'f')", "TIENewLine",
          "TIELine(200,261:200,283;1)", "TIELine(499,261:499,283;1)", "TIELine(558,261:558,283;1)",
          "TIELine(200,282:559,282;1)", "TIELine(200,261:558,261;1)"}},
    });
}

// Only the cells standing directly in a row get the columns' widths; a cell
// beyond the last column or inside another block is a plain box of width 0,
// narrower than any character: its text breaks after every character, one
// to a line.
TEST(Tables, CellsNotFittedToColumns)
{
    // The extra cell (no rule of its own) starts on the right edge's rule
    // (499); the row keeps the first cell's height.
    const Lines ZeroWidthB = {
        "TIEImgStr(x:499, y:200, str: 'b')", "TIENewLine", "TIENewLine",
        "TIELine(200,200:200,222;1)", "TIELine(499,200:499,222;1)",
        "TIELine(200,221:500,221;1)", "TIELine(200,200:499,200;1)"};
    // A cell of width 0 standing in a block inside the row: the only
    // column's rules run down to its bottom.
    const Lines InsideARow = {
        "TIEImgStr(x:200, y:200, str: 'x')", "TIENewLine", "TIENewLine",
        "TIELine(200,200:200,220;1)", "TIELine(499,200:499,220;1)",
        "TIELine(200,219:500,219;1)", "TIELine(200,200:499,200;1)"};
    RunCases({
        {"beyond the last column", "\\TABLE 30 {\\TR{\\TD{a}\\TD{b}}}",
         Plus({"TIEImgStr(x:201, y:201, str: 'a')", "TIENewLine"}, ZeroWidthB)},
        // \LEFT is a block that changes nothing in the output.
        {"inside a block", "\\TABLE 30 {\\TR{\\LEFT{\\TD{x}}}}", InsideARow},
        // A cell in a conditional keeps the width it was made with, too.
        {"inside a conditional", "\\TABLE 30 {\\TR{\\IF(1 < 2){\\TD{x}}}}", InsideARow},
    });
}

// Cells hold their text. A word wider than its cell breaks between
// characters inside it; padding moves the text in from the rules on every
// side, and the rules stay where they were (the rows grow by the padding
// above and below the text).
TEST(Tables, CellsHoldTheirText)
{
    RunCases({
        // Columns of 5 mm: content from 201 to 249, four characters a line;
        // the second cell starts on the rule at 249.
        {"overlong word", "\\TABLE 5 5 {\\TR{\\TD{abcdefghij}\\TD{x}}}",
         {"TIEImgStr(x:201, y:201, str: 'abcd')", "TIENewLine", "TIEImgStr(x:201, y:221, str: 'efgh')", "TIENewLine",
          "TIEImgStr(x:201, y:241, str: 'ij')", "TIENewLine",
          "TIEImgStr(x:250, y:201, str: 'x')", "TIENewLine",
          "TIELine(200,200:200,262;1)", "TIELine(249,200:249,262;1)", "TIELine(298,200:298,262;1)",
          "TIELine(200,261:299,261;1)", "TIELine(200,200:298,200;1)"}},
        // The rules of OneRow, the text 15 pixels further in and down; the
        // row's bottom 15 below the text, then the rule (236 + 15 + 1).
        {"pad 1.5", "\\TABLE 30, 40 border 1 pad 1.5 {\\TR{\\TD{a}\\TD{b}}}",
         {"TIEImgStr(x:216, y:216, str: 'a')", "TIENewLine",
          "TIEImgStr(x:515, y:216, str: 'b')", "TIENewLine",
          "TIELine(200,200:200,252;1)", "TIELine(499,200:499,252;1)", "TIELine(898,200:898,252;1)",
          "TIELine(200,251:899,251;1)", "TIELine(200,200:898,200;1)"}},
        // Both: inside the padding of 1 mm the cell holds 239 - 211 = 28
        // pixels, two characters a line.
        {"padded overlong word", "\\TABLE 5 pad 1 {\\TR{\\TD{abcdef}}}",
         {"TIEImgStr(x:211, y:211, str: 'ab')", "TIENewLine", "TIEImgStr(x:211, y:231, str: 'cd')", "TIENewLine",
          "TIEImgStr(x:211, y:251, str: 'ef')", "TIENewLine",
          "TIELine(200,200:200,282;1)", "TIELine(249,200:249,282;1)",
          "TIELine(200,281:250,281;1)", "TIELine(200,200:249,200;1)"}},
    });
}

TEST(Tables, Header)
{
    RunCases({
        // On its own line, wrapped to the table's width (1 + 50 px: content
        // up to 251), then the rows.
        {"own line, wrapped", "ab\\TABLE 5 {\\TH{aaaa bbbb}\\TR{\\TD{x}}}",
         {"TIEImgStr(x:200, y:200, str: 'ab')", "TIENewLine",
          "TIEImgStr(x:200, y:220, str: 'aaaa ')", "TIENewLine", "TIEImgStr(x:200, y:240, str: 'bbbb')", "TIENewLine",
          "TIEImgStr(x:201, y:261, str: 'x')", "TIENewLine",
          "TIELine(200,260:200,282;1)", "TIELine(249,260:249,282;1)",
          "TIELine(200,281:250,281;1)", "TIELine(200,260:249,260;1)"}},
        // A later header replaces the earlier one.
        {"replaced", "\\TABLE 5 {\\TH{A}\\TH{B}\\TR{\\TD{x}}}",
         {"TIEImgStr(x:200, y:200, str: 'B')", "TIENewLine",
          "TIEImgStr(x:201, y:221, str: 'x')", "TIENewLine",
          "TIELine(200,220:200,242;1)", "TIELine(249,220:249,242;1)",
          "TIELine(200,241:250,241;1)", "TIELine(200,220:249,220;1)"}},
    });
}

// A page 100 mm wide and 30 mm high with the body from Y 100 to 200: below
// the header (100 to 120) three rows of 21 pixels fit, the fourth (183 to
// 204) does not. The rows stand in one block, as a loop would make them, so
// only the first of them draws a rule over its top.
TEST(Tables, RowMovesToTheNextPageUnderTheHeader)
{
    const auto R = RunLayout("\\Page{\\PSize 30 100 \\TMargin 10 \\BMargin 10}"
                             "\\TABLE 50 {\\TH{Name}\\LEFT{\\TR{\\TD{r1}}\\TR{\\TD{r2}}\\TR{\\TD{r3}}"
                             "\\TR{\\TD{r4}}\\TR{\\TD{r5}}}}", 254);
    EXPECT_TRUE(R.Messages.empty());
    EXPECT_EQ(R.PageCount, 2);
    // The rows of column 50 mm at Y: the left rule, the right edge's rule,
    // the rule under the row.
    auto Row = [](const std::string& Text, int Y) {
        const std::string T = std::to_string(Y), B = std::to_string(Y + 21), E = std::to_string(Y + 22);
        return Lines{"TIEImgStr(x:201, y:" + std::to_string(Y + 1) + ", str: '" + Text + "')", "TIENewLine",
                     "TIELine(200," + T + ":200," + E + ";1)", "TIELine(699," + T + ":699," + E + ";1)",
                     "TIELine(200," + B + ":700," + B + ";1)"};
    };
    Lines Expected = {"TIEChgFnt(Arial, 10)", "TIENewPage(1)", "TIEImgStr(x:200, y:100, str: 'Name')", "TIENewLine"};
    Expected = Plus(Expected, Row("r1", 120));
    Expected.push_back("TIELine(200,120:699,120;1)"); // over the first row
    Expected = Plus(Expected, Row("r2", 141));
    Expected = Plus(Expected, Row("r3", 162));
    // r4 moved: the header again, and r4 closes its top.
    Expected = Plus(Expected, {"TIENewPage(2)", "TIEChgFnt(Arial, 10)", "TIEImgStr(x:200, y:100, str: 'Name')", "TIENewLine"});
    Expected = Plus(Expected, Row("r4", 120));
    Expected.push_back("TIELine(200,120:699,120;1)");
    Expected = Plus(Expected, Row("r5", 141));
    EXPECT_EQ(R.Images, Expected);
}

// A header made of a row of cells: it closes its top on every page, and when
// the header row itself does not fit, it moves once, not printing the header
// (itself) above itself.
TEST(Tables, HeaderRow)
{
    const char* Page = "\\Page{\\PSize 30 100 \\TMargin 10 \\BMargin 10}";
    // The header row: column 50 mm from Y; its bottom rule ends at Y + 22,
    // where the table's line break puts the first row.
    auto HeaderRow = [](int Y) {
        const std::string T = std::to_string(Y), B = std::to_string(Y + 21), E = std::to_string(Y + 22);
        return Lines{"TIEImgStr(x:201, y:" + std::to_string(Y + 1) + ", str: 'Name')", "TIENewLine",
                     "TIELine(200," + T + ":200," + E + ";1)", "TIELine(699," + T + ":699," + E + ";1)",
                     "TIELine(200," + B + ":700," + B + ";1)", "TIELine(200," + T + ":699," + T + ";1)",
                     "TIENewLine"};
    };
    {
        // The table starts at 190: the header row (to 211) does not fit on
        // page 1 and moves to page 2 once; the row under it follows.
        const auto R = RunLayout(std::string(Page) + "\\VSkip 9 \\TABLE 50 {\\TH{\\TR{\\TD{Name}}}\\TR{\\TD{r1}}}", 254);
        EXPECT_TRUE(R.Messages.empty());
        Lines Expected = {"TIEChgFnt(Arial, 10)", "TIENewPage(1)", "TIENewPage(2)", "TIEChgFnt(Arial, 10)"};
        Expected = Plus(Expected, HeaderRow(100));
        Expected = Plus(Expected, {"TIEImgStr(x:201, y:123, str: 'r1')", "TIENewLine",
                                   "TIELine(200,122:200,144;1)", "TIELine(699,122:699,144;1)",
                                   "TIELine(200,143:700,143;1)", "TIELine(200,122:699,122;1)"});
        EXPECT_EQ(R.Images, Expected);
    }
    {
        // Rows of 21 pixels from 122: r3 (164 to 185) still fits, r4 moves
        // under the repeated header row, which closes its top again.
        const auto R = RunLayout(std::string(Page) + "\\TABLE 50 {\\TH{\\TR{\\TD{Name}}}"
                                 "\\LEFT{\\TR{\\TD{r1}}\\TR{\\TD{r2}}\\TR{\\TD{r3}}\\TR{\\TD{r4}}}}", 254);
        EXPECT_TRUE(R.Messages.empty());
        EXPECT_EQ(R.PageCount, 2);
        const auto& I = R.Images;
        const auto Page2 = std::find(I.begin(), I.end(), "TIENewPage(2)");
        ASSERT_NE(Page2, I.end());
        Lines Expected = {"TIENewPage(2)", "TIEChgFnt(Arial, 10)"};
        Expected = Plus(Expected, HeaderRow(100));
        Expected = Plus(Expected, {"TIEImgStr(x:201, y:123, str: 'r4')", "TIENewLine",
                                   "TIELine(200,122:200,144;1)", "TIELine(699,122:699,144;1)",
                                   "TIELine(200,143:700,143;1)", "TIELine(200,122:699,122;1)"});
        EXPECT_EQ(Lines(Page2, I.end()), Expected);
    }
}

// The labels come from the constructors: the skips are made by the element
// constructor, boxes and the table elements by their own.
TEST(Tables, KindNamesFollowTheConstructors)
{
    EXPECT_STREQ(TFixedSkip().KindName, "TPrgElem");
    EXPECT_STREQ(THSkip().KindName, "TPrgElem");
    EXPECT_STREQ(TVSkip().KindName, "TPrgElem");
    EXPECT_STREQ(TBox().KindName, "TBox");
    EXPECT_STREQ(TPETable().KindName, "TPETable");
    EXPECT_STREQ(TPETH().KindName, "TPETH");
    EXPECT_STREQ(TPETR().KindName, "TPETR");
    EXPECT_STREQ(TPETD().KindName, "TPETD");
}

TEST(Tables, ParseErrors)
{
    layout_fixture::RunErrorCases({
        // Cells only in a row of a table, rows and headers only in a table.
        {"a\\TD{x}", "Not allowed is: \"TD\""},
        {"a\\TABLE 30 {\\TD{x}}", "Not allowed is: \"TD\""},
        {"a\\TR{x}", "Not allowed is: \"TR\""},
        {"a\\TH{x}", "Not allowed is: \"TH\""},
        {"a\\Box 30 {\\TR{x}}", "Not allowed is: \"TR\""},
        // The widths.
        {"a\\TABLE {x}", "Number expected"},
        {"a\\TABLE cols = , 30 {x}", "Number expected"},
        {"a\\TABLE width 30 {x}", "Expected is: \"COLS\""},
        {"a\\TABLE 30 border = {x}", "Number expected"},
        {"a\\TABLE 30 pad = {x}", "Number expected"},
        // A broken block inside takes the whole table with it.
        {"a\\TABLE 30 {\\TH{x}", "Expected is: \"}\""},
        {"a\\TABLE 30 {\\TR{\\TD{x}}", "Expected is: \"}\""},
    }, Lines{"TBlock", "  TPage", "  TFontA(Arial, 10)", "  TText('a')"});
}
