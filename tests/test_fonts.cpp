// The font commands: what each does to the current font, what it records for
// drawing, their syntax and their errors.
//
// Runs use the default A4 page at 254 dpi (body from x 200, y 200) and the
// fixed-metrics canvas: at size n a character is n pixels wide.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fonts.h"
#include "layout_fixture.h"
#include "prgelems.h"

using namespace quillet;

using layout_fixture::RunLayout;
using layout_fixture::TLayoutRun;
using layout_fixture::Body;
using layout_fixture::Lines;

namespace {

std::string S(int X, const std::string& Str, int Y = 200)
{
    return "TIEImgStr(x:" + std::to_string(X) + ", y:" + std::to_string(Y) + ", str: '" + Str + "')";
}

} // namespace

// Each command changes the layout's font (later text is measured in it) and
// records the same change for drawing. The font left at the end shows what
// the dump does not: the style.
TEST(Fonts, CommandsChangeTheFontAndRecordIt)
{
    struct {
        const char* Name;
        const char* Script;
        Lines Body;
        const char* Face;
        int Size;
        TFontStyles Style;
    } Cases[] = {
        {"bold and italic add up", "\\bd\\it x", {"TIEChgFntB", "TIEChgFntI", S(200, "x")}, "Arial", 10, fsBold | fsItalic},
        {"normal removes both", "\\BOLD\\ITALIC x\\rm y", {"TIEChgFntB", "TIEChgFntI", S(200, "x"), "TIEChgFntN", S(210, "y")},
         "Arial", 10, 0},
        {"NORMAL is rm", "\\bd\\NORMAL x", {"TIEChgFntB", "TIEChgFntN", S(200, "x")}, "Arial", 10, 0},
        // A whole font resets the style; y starts after x at size 10.
        {"Font resets the style", "\\bd x\\Font 'Arial' 12 y",
         {"TIEChgFntB", S(200, "x"), "TIEChgFnt(Arial, 12)", S(210, "y")}, "Arial", 12, 0},
        // Only the size changes: xy is 2 x 14 wide, so z starts at 228; z
        // (16 high) sits on the line's bottom, 200 + 28.
        {"size keeps face and style", "\\it\\Font 'Times' 10 \\it\\Sz=14 xy\\FONTSIZE 8 z",
         {"TIEChgFntI", "TIEChgFnt(Times, 10)", "TIEChgFntI", "TIEChgFntZ(14)", S(200, "xy"), "TIEChgFntZ(8)", S(228, "z", 212)},
         "Times", 8, fsItalic},
        {"keywords and =", "\\Font face='Times New Roman' size=12", {"TIEChgFnt(Times New Roman, 12)"}, "Times New Roman", 12, 0},
        {"keywords in any case, blanks around =", "\\Font FACE = 'Courier New' Size = 9", {"TIEChgFnt(Courier New, 9)"},
         "Courier New", 9, 0},
        {"no keywords", "\\Font 'Courier New' 9", {"TIEChgFnt(Courier New, 9)"}, "Courier New", 9, 0},
        {"a long face name keeps 32 characters", "\\Font 'ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789' 9",
         {"TIEChgFnt(ABCDEFGHIJKLMNOPQRSTUVWXYZ012345, 9)"}, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", 9, 0},
        // Characters, not bytes: 32 of them, none cut in half.
        {"a long multi-byte name keeps 32 characters", "\\Font 'ШрифтШрифтШрифтШрифтШрифтШрифтШрифт東京' 9",
         {"TIEChgFnt(ШрифтШрифтШрифтШрифтШрифтШрифтШр, 9)"}, "ШрифтШрифтШрифтШрифтШрифтШрифтШр", 9, 0},
        // Two quotes cannot make an empty name: the name reader always takes
        // one character, here the second quote, and runs on to the next one.
        {"two quotes start the name", "\\Font ''Arial' 12", {"TIEChgFnt('Arial, 12)"}, "'Arial", 12, 0},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TLayoutRun R = RunLayout(C.Script, 254);
        EXPECT_EQ(R.Messages, Lines{});
        EXPECT_EQ(Body(R), C.Body);
        ASSERT_NE(LayoutCanvas, nullptr);
        EXPECT_EQ(LayoutCanvas->Font().Name(), C.Face);
        EXPECT_EQ(LayoutCanvas->Font().Size(), C.Size);
        EXPECT_EQ(LayoutCanvas->Font().Style(), C.Style);
    }
}

// Whatever the last run ended with, the next one starts in plain Arial 10.
TEST(Fonts, EveryRunStartsWithTheDefaultFont)
{
    RunLayout("\\Font 'Times' 20 \\bd\\it x", 254);
    TLayoutRun R = RunLayout("y", 254);
    EXPECT_EQ(Body(R), Lines{S(200, "y")});
    EXPECT_EQ(LayoutCanvas->Font().Name(), "Arial");
    EXPECT_EQ(LayoutCanvas->Font().Size(), 10);
    EXPECT_EQ(LayoutCanvas->Font().Style(), 0u);
}

// A failed font command leaves no element: the tree keeps the text before
// it and the default font only.
TEST(Fonts, SyntaxErrors)
{
    layout_fixture::RunErrorCases({
        {"a\\Font Arial 12", "Expected is: \"FACE\""}, // the bare name is taken for the keyword
        {"a\\Font face Arial 12", "Expected is: \"'\""},
        {"a\\Font 'Arial' big", "Expected is: \"SIZE\""},
        {"a\\Font 'Arial'", "Number expected"},
        {"a\\Font 'Arial' size=x", "Number expected"},
        {"a\\Sz x", "Number expected"},
        {"a\\FONTSIZE", "Number expected"},
        {"a\\Sz=99999999999", "Number expected"}, // too large to be a number
    }, Lines{"TBlock", "  TPage", "  TFontA(Arial, 10)", "  TText('a')"});
}

TEST(Fonts, ElementsAndTheirLabels)
{
    TFontA F;
    EXPECT_STREQ(F.KindName, "TFontA");
    EXPECT_EQ(F.FontName, "Arial");
    EXPECT_EQ(F.FontSize, 10);
    EXPECT_EQ(F.FontStyle, 0u);
    TFontA Long(std::string(40, 'x'), 7, fsBold);
    EXPECT_EQ(Long.FontName, std::string(32, 'x'));
    EXPECT_STREQ(TFntSize(12).KindName, "TFntSz");
    // Made through the base constructor, these keep its label.
    EXPECT_STREQ(TFntIt().KindName, "TPrgElem");
    EXPECT_STREQ(TFntBold().KindName, "TPrgElem");
    EXPECT_STREQ(TFntNormal().KindName, "TPrgElem");
}
