// The shared helpers: character classes, string helpers, decimal rounding,
// the owning list, and the code page 1251 conversion at the edges.
#include "cp1251.h"
#include "genutils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quillet;

namespace {

// Names are made of ASCII letters and digits, "_" and the Cyrillic А..я;
// Ё/ё and every other letter (ü, Greek, CJK) are text, which scripts rely on.
TEST(CharClasses, IdentifierCharacters)
{
    struct Case { const char* S; int Len; };
    const Case Cases[] = {
        {"0", 1}, {"9", 1}, {"a", 1}, {"Z", 1}, {"_", 1},
        {"А", 2}, {"я", 2}, {"Я", 2}, {"п", 2}, {"р", 2},
        {"$", 0}, {"%", 0}, {" ", 0}, {".", 0}, {"Ё", 0}, {"ё", 0}, {"ü", 0}, {"λ", 0},
        {"中", 0}, {"\xD0", 0}, {"\xD0\x80", 0}, {"\x80", 0}, {"", 0},
    };
    for (const Case& K : Cases) {
        EXPECT_EQ(AlphaDigitLen(K.S), K.Len) << K.S;
        EXPECT_EQ(IsAlphaDigit(K.S), K.Len != 0) << K.S;
    }
    EXPECT_TRUE(IsDigit('0'));
    EXPECT_TRUE(IsDigit('9'));
    EXPECT_FALSE(IsDigit('a'));
    EXPECT_FALSE(IsDigit('\xD9'));
}

// Lengths and cuts count characters; a byte that is not UTF-8 counts as one
// character of its own, so no cut ever falls inside a well-formed character.
TEST(CharClasses, LengthsAndPrefixesCountCharacters)
{
    struct Case { std::string S; size_t Count; size_t Cut; std::string Prefix; };
    const Case Cases[] = {
        {"", 0, 3, ""},
        {"abc", 3, 2, "ab"},
        {"Müller", 6, 2, "Mü"},
        {"Ελλάδα", 6, 3, "Ελλ"},
        {"東京", 2, 1, "東"},
        {"€½£", 3, 2, "€½"},
        {"a😀b", 3, 2, "a😀"},            // four bytes, one character
        {"Ёлка", 4, 9, "Ёлка"},           // a cut past the end keeps all
        {"a\x80" "b", 3, 2, "a\x80"},        // a stray continuation byte
        {"x\xE6\x9D", 3, 2, "x\xE6"},     // a cut sequence at the end
        {"\xC0\xAFz", 3, 1, "\xC0"},      // an overlong form is two bytes of junk
        {"\xED\xA0\x80", 3, 1, "\xED"},  // a surrogate
        // Long texts are counted in blocks of ASCII: letters before, inside
        // and after them.
        {std::string(40, 'a') + "ü", 41, 41, std::string(40, 'a') + "ü"},
        {"ü" + std::string(40, 'a'), 41, 2, "üa"},
        {std::string(31, 'a') + "東" + std::string(31, 'a'), 63, 32, std::string(31, 'a') + "東"},
        {std::string(64, 'a') + "\x80", 65, 64, std::string(64, 'a')},
    };
    for (const Case& K : Cases) {
        EXPECT_EQ(CharCount(K.S), K.Count) << K.S;
        EXPECT_EQ(CharPrefix(K.S, K.Cut), K.Prefix) << K.S;
    }
}

TEST(StringHelpers, LeftOpRightOpRightOpEnd)
{
    // Positions are 1-based and the character at Pos itself is never looked at.
    struct Case { const char* S; int Pos; const char* Left; const char* Right; int RightEnd; };
    const Case Cases[] = {
        {"a+bc", 4, "b", "", 4},      // position 3 is a word character
        {"a+bc", 3, "a", "c", 4},     // skips "+" leftwards
        {"a+bc", 1, "", "bc", 1},     // nothing left of position 1; "+" ends at once
        {"a + bc", 1, "", "bc", 1},   // blank and "+" skipped rightwards
        {"abc", 3, "ab", "", 3},
        {"x=abc+1", 2, "x", "abc", 5},
        {"x=abc", 5, "ab", "", 5},      // "c" sits at Pos itself
        {"x=abc", 0, "", "x", 1},
        // Positions count bytes; a Cyrillic letter is two of them, both in the word.
        {"x=имя+1", 2, "x", "имя", 8},
        {"x=имя+1", 9, "имя", "1", 10},
        {"ü+a", 3, "", "a", 4},        // ü is no word character
        // Out-of-range positions are clamped rather than read outside S.
        {"ab cd", 99, "cd", "", 99},
        {"ab cd", -5, "", "ab", 2},
        {"", 1, "", "", 1},
    };
    for (const Case& K : Cases) {
        SCOPED_TRACE(std::string(K.S) + " at " + std::to_string(K.Pos));
        EXPECT_EQ(LeftOp(K.S, K.Pos), K.Left);
        EXPECT_EQ(RightOp(K.S, K.Pos), K.Right);
        EXPECT_EQ(RightOpEnd(K.S, K.Pos), K.RightEnd);
    }
}

TEST(StringHelpers, CutSpacesTrimsBlanksOnly)
{
    EXPECT_EQ(CutSpaces("  a b  "), "a b");
    EXPECT_EQ(CutSpaces("   "), "");
    EXPECT_EQ(CutSpaces(""), "");
    EXPECT_EQ(CutSpaces("\ta \r\n"), "\ta \r\n");
}

TEST(StringHelpers, TolowerReplacesArgumentToo)
{
    // А..Я become а..я (Р..Я move to the next lead byte); Ё, Ü stay.
    std::string S = "ПРИВЕТ АЯ World Ё ё Ü";
    std::string R = tolower(S);
    EXPECT_EQ(R, "привет ая world Ё ё Ü");
    EXPECT_EQ(S, R);
    EXPECT_EQ(BoolToStr(true), "1");
    EXPECT_EQ(BoolToStr(false), "0");
}

TEST(RoundFloat, HalfAwayFromZeroOnDecimalDigits)
{
    EXPECT_EQ(Precision, 5);
    struct Case { long double X; int Digits; long double Want; };
    const Case Cases[] = {
        {2.0L / 3.0L, 5, 0.66667L},
        {1234.5L, 0, 1235.0L},
        {-1234.5L, 0, -1235.0L},
        {-2.0L / 3.0L, 2, -0.67L},
        // 0.125 and 2.675 are exact halves in 18 digits, whatever their binary value.
        {0.125L, 2, 0.13L},
        {2.675L, 2, 2.68L},
        {1.0L / 3.0L, 5, 0.33333L},
        {9.9999999L, 3, 10.0L},          // carry through every digit
        {0.0004L, 3, 0.0L},
        {0.0005L, 3, 0.001L},
        {-0.0004L, 3, 0.0L},
        {7.7L, -3, 8.0L},                 // negative counts round to whole
        {123456789.123456789L, 30, 123456789.123456789L}, // nothing to cut
        {1e30L, 2, 1e30L},
        {0.0L, 5, 0.0L},
    };
    for (const Case& K : Cases) {
        SCOPED_TRACE(std::to_string(static_cast<double>(K.X)) + " to " + std::to_string(K.Digits));
        // Rounding through text: the result is the nearest value to the decimal.
        EXPECT_EQ(RoundFloat(K.X, K.Digits), K.Want);
    }
}

struct TTracked {
    std::vector<int>* Log;
    int Id;
    ~TTracked() { Log->push_back(Id); }
};

TEST(TListX, DestroysItemsInIndexOrder)
{
    std::vector<int> Log;
    {
        TListX<TTracked> L;
        for (int i = 0; i < 4; ++i) L.Add(new TTracked{&Log, i});
        L.Delete(1);
        EXPECT_EQ(Log, std::vector<int>{1});
        EXPECT_EQ(L.Count(), 3);
        EXPECT_EQ(L[1]->Id, 2);
    }
    EXPECT_EQ(Log, (std::vector<int>{1, 0, 2, 3}));
}

TEST(Cp1251, EveryByteRoundTrips)
{
    std::string All;
    for (int b = 0; b < 256; ++b) All += static_cast<char>(b);
    std::string Utf8 = Cp1251ToUtf8(All);
    EXPECT_TRUE(IsValidUtf8(Utf8));
    EXPECT_EQ(Utf8ToCp1251(Utf8), All);
}

TEST(Cp1251, KnownCharacters)
{
    // Spot checks across the table: the alphabet's ends, Ё/ё, the euro, №,
    // and the unassigned 0x98 standing for U+0098.
    struct Case { unsigned char B; char32_t U; };
    const Case Cases[] = {{0xC0, 0x0410}, {0xFF, 0x044F}, {0xA8, 0x0401}, {0xB8, 0x0451},
                          {0x88, 0x20AC}, {0xB9, 0x2116}, {0x98, 0x0098}, {0x41, 0x41}};
    for (const Case& K : Cases) {
        EXPECT_EQ(Cp1251ToUnicode(K.B), K.U);
        bool Ok = false;
        EXPECT_EQ(UnicodeToCp1251(K.U, Ok), K.B);
        EXPECT_TRUE(Ok);
    }
    EXPECT_EQ(Utf8ToCp1251("Привет, €!"), "\xCF\xF0\xE8\xE2\xE5\xF2, \x88!");
}

TEST(Cp1251, UnrepresentableCharacterIsNamedWithItsPosition)
{
    bool Ok = true;
    EXPECT_EQ(UnicodeToCp1251(0x6F22, Ok), 0);
    EXPECT_FALSE(Ok);
    struct Case { const char* Text; const char* Want; };
    const Case Cases[] = {
        {"ab漢", "U+6F22 \"漢\" at byte 3"},
        {"Я😀", "U+1F600 \"😀\" at byte 3"},   // Я takes two bytes
    };
    for (const Case& K : Cases) {
        try {
            Utf8ToCp1251(K.Text);
            ADD_FAILURE() << K.Text << " converted";
        } catch (const TEncodingError& E) {
            EXPECT_NE(std::string(E.what()).find(K.Want), std::string::npos) << E.what();
        }
    }
}

TEST(Cp1251, InvalidUtf8IsRejected)
{
    // A lone continuation byte, a cut sequence, an overlong "/", a surrogate.
    const char* Bad[] = {"ab\x80", "x\xD0", "\xC0\xAF", "\xED\xA0\x80", "\xF5\x80\x80\x80"};
    for (const char* S : Bad) {
        EXPECT_FALSE(IsValidUtf8(S)) << S;
        EXPECT_THROW(Utf8ToCp1251(S), TEncodingError);
    }
    try {
        Utf8ToCp1251("ab\x80");
        ADD_FAILURE();
    } catch (const TEncodingError& E) {
        EXPECT_NE(std::string(E.what()).find("byte 3"), std::string::npos) << E.what();
    }
    // Code page 1251 text is seldom valid UTF-8: this is how files are told apart.
    EXPECT_FALSE(IsValidUtf8("\xCF\xF0\xE8\xE2\xE5\xF2"));
    EXPECT_TRUE(IsValidUtf8("plain ASCII"));
}

} // namespace
