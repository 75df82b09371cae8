// Character classes, decimal rounding and the small string helpers. The
// classes are those of code page 1251: the Cyrillic letters are 0xC0..0xFF,
// while Ё and ё (0xA8, 0xB8) stay outside them, as scripts have always had it.
#include "genutils.h"

#include <charconv>
#include <cmath>

int Precision = 5;

// Rounds X half away from zero at the Digits-th decimal of its decimal
// expansion to 18 significant digits, and reads the result back. Working on
// the digits rather than on the binary value is what makes 1234.5 round up
// and 2/3 come out as the nearest value to 0.66667.
long double RoundFloat(long double X, int Digits)
{
    if (!std::isfinite(X) || X == 0) return X;
    if (Digits < 0) Digits = 0;

    // d.ddddddddddddddddde±N: 18 significant digits, locale-independent.
    char Buf[64];
    auto Res = std::to_chars(Buf, Buf + sizeof Buf, X, std::chars_format::scientific, 17);
    std::string Text(Buf, Res.ptr);
    bool Negative = Text[0] == '-';
    if (Negative) Text.erase(0, 1);
    size_t EPos = Text.find('e');
    int Exp = std::stoi(Text.substr(EPos + 1));
    // A leading zero absorbs the carry of 9.99..→10.
    std::string Mant = "0" + Text.substr(0, 1) + Text.substr(2, EPos - 2);
    ++Exp;
    // The value is 0.Mant × 10^(Exp+1); Kept digits lie before the cut.
    long long Kept = static_cast<long long>(Exp) + 1 + Digits;
    if (Kept >= static_cast<long long>(Mant.size())) return X;
    if (Kept <= 0) return 0;
    bool Up = Mant[static_cast<size_t>(Kept)] >= '5';
    Mant.resize(static_cast<size_t>(Kept));
    if (Up) {
        size_t i = Mant.size();
        while (i-- > 0) {
            if (Mant[i] == '9') Mant[i] = '0';
            else { ++Mant[i]; break; }
        }
    }
    if (Mant.find_first_not_of('0') == std::string::npos) return 0;
    // Mant as an integer, scaled back to its place.
    std::string Out = Mant + "e" + std::to_string(-Digits);
    long double R = 0;
    std::from_chars(Out.data(), Out.data() + Out.size(), R, std::chars_format::scientific);
    return Negative ? -R : R;
}

std::string BoolToStr(bool B)
{
    return B ? "1" : "0";
}

std::string tolower(std::string& S)
{
    for (char& Ch : S) {
        auto C = static_cast<unsigned char>(Ch);
        if (C >= 'A' && C <= 'Z') Ch = static_cast<char>(C + 0x20);
        else if (C >= 0xC0 && C <= 0xDF) Ch = static_cast<char>(C + 0x20);
    }
    return S;
}

bool IsDigit(char C)
{
    return C >= '0' && C <= '9';
}

bool IsAlphaDigit(char Ch)
{
    auto C = static_cast<unsigned char>(Ch);
    return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_' || C >= 0xC0;
}

namespace {

// The character at 1-based position I of S, which the caller keeps in range.
bool WordAt(const std::string& S, int I)
{
    return IsAlphaDigit(S[static_cast<size_t>(I - 1)]);
}

} // namespace

std::string LeftOp(const std::string& S, int Pos)
{
    int Len = static_cast<int>(S.size());
    int I = Pos - 1;
    if (I > Len) I = Len;
    while (I >= 1 && !WordAt(S, I)) --I;
    if (I < 1) return {};
    int End = I;
    while (I >= 1 && WordAt(S, I)) --I;
    return S.substr(static_cast<size_t>(I), static_cast<size_t>(End - I));
}

std::string RightOp(const std::string& S, int Pos)
{
    int Len = static_cast<int>(S.size());
    int I = Pos + 1;
    if (I < 1) I = 1;
    while (I <= Len && !WordAt(S, I)) ++I;
    if (I > Len) return {};
    int Start = I;
    while (I <= Len && WordAt(S, I)) ++I;
    return S.substr(static_cast<size_t>(Start - 1), static_cast<size_t>(I - Start));
}

int RightOpEnd(const std::string& S, int Pos)
{
    int Len = static_cast<int>(S.size());
    if (Pos < 0) Pos = 0;
    int I = Pos + 1;
    while (I <= Len && WordAt(S, I)) ++I;
    return I - 1;
}

std::string CutSpaces(const std::string& S)
{
    size_t First = S.find_first_not_of(' ');
    if (First == std::string::npos) return {};
    size_t Last = S.find_last_not_of(' ');
    return S.substr(First, Last - First + 1);
}
