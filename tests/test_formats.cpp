// Number and date patterns: what a pattern prints for a value, which
// patterns cannot be read and where their error points, the ISO dates that
// \FmtDate takes, and \Date with a pattern under SOURCE_DATE_EPOCH.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "formats.h"
#include "layout_fixture.h"

using namespace quillet;

using layout_fixture::RunLayout;
using Lines = std::vector<std::string>;

namespace {

// What the script printed, fragment after fragment, and its messages.
struct TPrinted {
    std::string Text;
    Lines Messages;
};

TPrinted Print(const std::string& Script)
{
    const auto R = RunLayout(Script, 254);
    TPrinted P;
    P.Messages = R.Messages;
    const std::string Head = "TIEImgStr(";
    for (const std::string& L : R.Images) {
        if (L.rfind(Head, 0) != 0) continue;
        const size_t From = L.find("str: '") + 6;
        P.Text += (P.Text.empty() ? "" : "|") + L.substr(From, L.size() - 2 - From);
    }
    return P;
}

std::string Formatted(const char* Pattern, long double X)
{
    TNumberFormat F;
    size_t At = 0;
    std::string Why;
    if (!F.Parse(Pattern, At, Why)) return "error: " + Why;
    return F.Format(X);
}

struct TDialogueLanguage {
    int Old = DlgLang;
    explicit TDialogueLanguage(int L) { DlgLang = L; }
    ~TDialogueLanguage() { DlgLang = Old; }
};

} // namespace

// Separators print as they stand; the decimals are rounded half away from
// zero on the value's first 18 significant digits, as \EVAL rounds.
TEST(NumberPattern, FormatsValues)
{
    struct {
        const char* Pattern;
        long double Value;
        const char* Expected;
    } Cases[] = {
        {"0.00", 12.5L, "12.50"},
        {"#,##0.00", -1234.5L, "-1,234.50"},
        {"# ##0,00", 1234567.891L, "1 234 567,89"},
        {"#\xC2\xA0##0,00", 1234.5L, "1\xC2\xA0" "234,50"}, // a no-break space groups too
        {"#,###,##0", 1234567L, "1,234,567"},
        {"# ##0,00", 12.5L, "12,50"}, // groups count from the right
        {"# ##0,00", 123456.0L, "123 456,00"},
        {"#,###", 1234567L, "1,234,567"},  // a lone separator between # and three digits groups
        {"0,000", 1.5L, "1,500"},          // any other lone one marks the decimals
        // Halves away from zero, both signs, also where the carry runs
        // through every digit and into a new group.
        {"0", 2.5L, "3"},
        {"0", -2.5L, "-3"},
        {"0", 0.5L, "1"},
        {"0", 0.49L, "0"},
        {"0.00", 0.125L, "0.13"},
        {"0.00", 1.005L, "1.01"},
        {"0.00", 9.995L, "10.00"},
        {"#,##0.00", 999999.995L, "1,000,000.00"},
        // Zero and what rounds to zero: one digit at least, and no sign.
        {"0.00", 0.0L, "0.00"},
        {"#", 0.0L, "0"},
        {"#.##", 0.0L, "0"},
        {"0.00", -0.001L, "0.00"},
        {"0", -0.4L, "0"},
        // Optional decimals drop their trailing zeros only.
        {"0.0#", 1.0L, "1.0"},
        {"0.0#", 1.25L, "1.25"},
        {"0.###", 1.23456L, "1.235"},
        {"0.###", 2.0L, "2"},
        {"000", 7.0L, "007"},
        // Text around the number; the sign goes in front of all of it.
        {"$#,##0.00", -5.0L, "-$5.00"},
        {"0.00 руб.", 12.5L, "12.50 руб."},
        // Very large numbers: past 18 significant digits the digits are zeros.
        {"#,##0", 1e20L, "100,000,000,000,000,000,000"},
        {"#,##0.00", 123456789012345678901234.0L, "123,456,789,012,345,679,000,000.00"},
        {"0.00", 1e-30L, "0.00"},
    };
    for (const auto& C : Cases) EXPECT_EQ(Formatted(C.Pattern, C.Value), C.Expected) << C.Pattern << " " << static_cast<double>(C.Value);
}

// A pattern that cannot be read stops the parse at the character at fault:
// the message names the pattern and the reason, and its position is that
// character's place in the script.
TEST(NumberPattern, BadPatternIsAnErrorAtItsPosition)
{
    struct {
        const char* Script;
        const char* Message;
        int Position;
    } Cases[] = {
        {"\\EVAL 'abc' {1}", "Number pattern 'abc': a number pattern needs a digit: 0 or #", 7},
        {"\\EVAL '' {1}", "Number pattern '': a number pattern needs a digit: 0 or #", 7},
        {"\\EVAL '0..0' {1}", "Number pattern '0..0': two separators in a row", 9},
        {"\\EVAL '0#.00' {1}", "Number pattern '0#.00': a # after a 0 before the decimals", 8},
        {"\\EVAL '0.#0' {1}", "Number pattern '0.#0': a 0 after a # in the decimals", 10},
        {"\\EVAL '#,##,##0' {1}", "Number pattern '#,##,##0': digit groups of unequal size", 11},
        {"\\EVAL '0,0.0;0' {1}", "Number pattern '0,0.0;0': a third kind of separator", 10},
        {"\\EVAL '0.0 0' {1}", "Number pattern '0.0 0': a blank cannot mark the decimals", 10},
        {"\\EVAL '0.00 {1}", "Expected is: \"'\"", 15}, // the end of the script
    };
    for (const auto& C : Cases) {
        const auto R = RunLayout(C.Script, 254);
        ASSERT_EQ(R.Messages.size(), 1u) << C.Script;
        const std::string& M = R.Messages[0];
        EXPECT_EQ(M.substr(0, M.find('\n')), C.Message) << C.Script;
        EXPECT_NE(M.find("(position: " + std::to_string(C.Position) + "("), std::string::npos) << C.Script << "\n" << M;
        // Nothing of the failed element is left to run.
        EXPECT_EQ(R.Tree, (Lines{"TBlock", "  TPage", "  TFontA(Arial, 10)"})) << C.Script;
    }
}

// In a script: a pattern rounds the exact value once, not the value already
// rounded to the precision (0.124996 would become 0.125 and then 0.13), and a
// field or variable goes through it like a constant.
TEST(NumberPattern, EvalWithPattern)
{
    const TPrinted P = Print("\\SET x = '1234.5' \\EVAL '#,##0.00' {\\$x * 2} \\EVAL '0.00' {0.124996} "
                             "\\EVAL '0.00' {1.005} \\EVAL{0.124996}");
    EXPECT_TRUE(P.Messages.empty()) << (P.Messages.empty() ? "" : P.Messages[0]);
    EXPECT_EQ(P.Text, "2,469.00|0.12|1.01|0.125");
}

// ISO dates and date-times as databases and hosts write them; anything else,
// including a day that does not exist, is refused.
TEST(DatePattern, ReadsIsoDates)
{
    struct {
        const char* Text;
        bool Ok;
        TDateTime D;
    } Cases[] = {
        {"2026-03-01", true, {2026, 3, 1, 0, 0, 0}},
        {"2026-03-01 14:05:00", true, {2026, 3, 1, 14, 5, 0}},
        {"2026-03-01T14:05", true, {2026, 3, 1, 14, 5, 0}},
        {"2026-03-01T14:05:07.250+01:00", true, {2026, 3, 1, 14, 5, 7}},
        {"2026-03-01 14:05:07Z", true, {2026, 3, 1, 14, 5, 7}},
        {"2024-02-29", true, {2024, 2, 29, 0, 0, 0}},
        {"2026-02-29", false, {}},
        {"1900-02-29", false, {}},
        {"2026-13-01", false, {}},
        {"2026-3-1", false, {}},
        {"01.03.2026", false, {}},
        {"2026-03-01 24:00", false, {}},
        {"2026-03-01 14:5", false, {}},
        {"2026-03-01x", false, {}},
        {"2026-03-01 ", false, {}},
        {"", false, {}},
    };
    for (const auto& C : Cases) {
        TDateTime D;
        EXPECT_EQ(ParseIsoDate(C.Text, D), C.Ok) << C.Text;
        if (!C.Ok) continue;
        EXPECT_EQ((std::vector<int>{D.Year, D.Month, D.Day, D.Hour, D.Minute, D.Second}),
                  (std::vector<int>{C.D.Year, C.D.Month, C.D.Day, C.D.Hour, C.D.Minute, C.D.Second}))
            << C.Text;
    }
}

// 2026-03-01 14:05:07 was a Sunday. Names follow the dialogue language; a
// Russian month name after a day number is in the genitive.
TEST(DatePattern, FormatsDates)
{
    const TDateTime D{2026, 3, 1, 14, 5, 7};
    const TDateTime Morning{987, 11, 9, 9, 3, 0};
    struct {
        const char* Pattern;
        int Lang;
        const TDateTime& Date;
        const char* Expected;
    } Cases[] = {
        {"dd.MM.yyyy", 0, D, "01.03.2026"},
        {"d.M.yy", 0, D, "1.3.26"},
        {"yyyy-MM-dd HH:mm:ss", 0, D, "2026-03-01 14:05:07"},
        {"H:m:s", 0, Morning, "9:3:0"},
        {"dd.MM.yyyy", 0, Morning, "09.11.0987"},
        {"d MMMM yyyy", 0, D, "1 March 2026"},
        {"d MMMM yyyy", 1, D, "1 марта 2026"},
        {"MMMM yyyy", 1, D, "март 2026"},
        {"ddd, d MMM", 0, D, "Sun, 1 Mar"},
        {"ddd, d MMM", 1, D, "вс, 1 мар"},
        {"dddd", 0, D, "Sunday"},
        {"dddd", 1, D, "воскресенье"},
        {"Год: yyyy.", 1, D, "Год: 2026."}, // other characters print as they stand
    };
    for (const auto& C : Cases) {
        TDialogueLanguage Lang(C.Lang);
        TDateFormat F;
        size_t At = 0;
        std::string Why;
        ASSERT_TRUE(F.Parse(C.Pattern, At, Why)) << C.Pattern;
        EXPECT_EQ(F.Format(C.Date), C.Expected) << C.Pattern;
    }
}

TEST(DatePattern, BadPatternIsAnErrorAtItsPosition)
{
    struct {
        const char* Script;
        const char* Message;
        int Position;
    } Cases[] = {
        {"\\Date 'dd.MM.yyy'", "Date pattern 'dd.MM.yyy': no such date field: yyy", 13},
        {"\\Date 'd MMMMM'", "Date pattern 'd MMMMM': no such date field: MMMMM", 9},
        {"\\Date 'hh:mm'", "Date pattern 'hh:mm': hours are H or HH (0 to 23)", 7},
        {"\\Date ''", "Date pattern '': an empty date pattern", 7},
        {"\\FmtDate {'2026-03-01'}", "Expected is: \"'\"", 9},
        {"\\FmtDate 'yy' '2026-03-01'", "Expected is: \"{\"", 15},
    };
    for (const auto& C : Cases) {
        const auto R = RunLayout(C.Script, 254);
        ASSERT_EQ(R.Messages.size(), 1u) << C.Script;
        const std::string& M = R.Messages[0];
        EXPECT_EQ(M.substr(0, M.find('\n')), C.Message) << C.Script;
        EXPECT_NE(M.find("(position: " + std::to_string(C.Position) + "("), std::string::npos) << C.Script << "\n" << M;
    }
}

// \Date with a pattern shows the moment of the parse, which
// SOURCE_DATE_EPOCH fixes (read in UTC); \FmtDate formats a value, prints
// nothing for an empty one and stops the run naming a value that is no date.
TEST(DatePattern, DateAndFmtDateInScripts)
{
    const char* OldEpoch = std::getenv("SOURCE_DATE_EPOCH");
    const std::string Saved = OldEpoch ? OldEpoch : "";
    setenv("SOURCE_DATE_EPOCH", "1772373907", 1); // 2026-03-01 14:05:07 UTC
    {
        TDialogueLanguage Lang(1);
        EXPECT_EQ(Print("\\Date 'd MMMM yyyy, HH:mm'").Text, "1 марта 2026, 14:05");
    }
    EXPECT_EQ(Print("\\Date 'dd.MM.yyyy'").Text, "01.03.2026");
    if (OldEpoch) setenv("SOURCE_DATE_EPOCH", Saved.c_str(), 1);
    else unsetenv("SOURCE_DATE_EPOCH");

    TPrinted P = Print("\\SET d = '2026-03-01 14:05:00' \\FmtDate 'dd.MM.yyyy HH:mm' {\\$d} "
                       "\\FmtDate 'd MMM' {'2024-02-29'} \\FmtDate 'yyyy' {''} x");
    EXPECT_TRUE(P.Messages.empty()) << (P.Messages.empty() ? "" : P.Messages[0]);
    EXPECT_EQ(P.Text, "01.03.2026 14:05|29 Feb|x");

    P = Print("a \\FmtDate 'dd.MM.yyyy' {'2026-02-30'} b");
    ASSERT_EQ(P.Messages.size(), 1u);
    EXPECT_EQ(P.Messages[0], "Not a date: '2026-02-30' (expected 2026-03-01 or 2026-03-01 14:05:00)");
    EXPECT_EQ(P.Text, "a ");
}
