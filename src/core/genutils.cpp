// Character classes, decimal rounding and the small string helpers. The
// letters of names are ASCII and the Cyrillic А..я (U+0410..U+044F, two bytes
// each in UTF-8), while Ё and ё stay outside them, as scripts have always had
// it; every other letter is text.
#include "genutils.h"

#include <algorithm>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace quillet {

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
    for (size_t i = 0; i < S.size(); ++i) {
        auto C = static_cast<unsigned char>(S[i]);
        if (C >= 'A' && C <= 'Z') {
            S[i] = static_cast<char>(C + 0x20);
        } else if (C == 0xD0 && i + 1 < S.size()) {
            // А..П (D0 90..9F) become а..п (D0 B0..BF), Р..Я (D0 A0..AF) р..я (D1 80..8F).
            auto N = static_cast<unsigned char>(S[i + 1]);
            if (N >= 0x90 && N <= 0x9F) {
                S[i + 1] = static_cast<char>(N + 0x20);
            } else if (N >= 0xA0 && N <= 0xAF) {
                S[i] = static_cast<char>(0xD1);
                S[i + 1] = static_cast<char>(N - 0x20);
            }
            ++i;
        }
    }
    return S;
}

bool IsDigit(char C)
{
    return C >= '0' && C <= '9';
}

int AlphaDigitLen(const char* S)
{
    auto C = static_cast<unsigned char>(S[0]);
    if ((C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_') return 1;
    // А..я is D0 90..D0 BF and D1 80..D1 8F.
    auto N = static_cast<unsigned char>(C == 0xD0 || C == 0xD1 ? S[1] : 0);
    if ((C == 0xD0 && N >= 0x90 && N <= 0xBF) || (C == 0xD1 && N >= 0x80 && N <= 0x8F)) return 2;
    return 0;
}

namespace {

// The length of the character at P, of which Left bytes remain.
int CharLenAt(const unsigned char* P, size_t Left)
{
    if (Left == 0) return 0;
    const unsigned char B0 = P[0];
    if (B0 < 0x80) return 1;
    // The second byte's range depends on the first: this excludes overlong
    // forms, surrogates and values past U+10FFFF.
    unsigned char Lo = 0x80, Hi = 0xBF;
    size_t Len;
    if (B0 >= 0xC2 && B0 <= 0xDF) {
        Len = 2;
    } else if (B0 >= 0xE0 && B0 <= 0xEF) {
        Len = 3;
        if (B0 == 0xE0) Lo = 0xA0;
        if (B0 == 0xED) Hi = 0x9F;
    } else if (B0 >= 0xF0 && B0 <= 0xF4) {
        Len = 4;
        if (B0 == 0xF0) Lo = 0x90;
        if (B0 == 0xF4) Hi = 0x8F;
    } else {
        return 1;
    }
    if (Left < Len || P[1] < Lo || P[1] > Hi) return 1;
    for (size_t k = 2; k < Len; ++k)
        if ((P[k] & 0xC0) != 0x80) return 1;
    return static_cast<int>(Len);
}

} // namespace

int CharLen(const std::string& S, size_t I)
{
    return I >= S.size() ? 0 : CharLenAt(reinterpret_cast<const unsigned char*>(S.data()) + I, S.size() - I);
}

size_t CharCount(const char* S, size_t Bytes)
{
    // Layout measures every line it builds, over and over, so ASCII takes
    // the short way: 32 bytes a turn, and the tail as the last 32 bytes.
    const auto* P = reinterpret_cast<const unsigned char*>(S);
    auto Ascii32 = [P](size_t At) {
        std::uint64_t W[4];
        std::memcpy(W, P + At, sizeof W);
        return ((W[0] | W[1] | W[2] | W[3]) & 0x8080808080808080ULL) == 0;
    };
    size_t I = 0;
    while (Bytes - I >= 32 && Ascii32(I)) I += 32;
    if (I < Bytes && Bytes - I < 32 && Bytes >= 32 && Ascii32(Bytes - 32)) return Bytes;
    size_t N = I;
    while (I < Bytes) {
        I += P[I] < 0x80 ? 1 : static_cast<size_t>(CharLenAt(P + I, Bytes - I));
        ++N;
    }
    return N;
}

size_t CharCount(const std::string& S)
{
    return CharCount(S.data(), S.size());
}

std::string CharPrefix(const std::string& S, size_t N)
{
    size_t I = 0;
    for (; I < S.size() && N > 0; --N) I += static_cast<size_t>(CharLen(S, I));
    return S.substr(0, I);
}

std::string Excerpt(std::string_view S, size_t MaxChars)
{
    // A character is at most 4 bytes: more than this is never needed.
    const size_t Bytes = std::min(S.size(), 4 * MaxChars + 4);
    std::string R = CharPrefix(std::string(S.substr(0, Bytes)), MaxChars);
    if (R.size() < S.size()) R += "...";
    return R;
}

std::string TerminalText(const std::string& S)
{
    std::string R;
    R.reserve(S.size());
    for (size_t i = 0; i < S.size(); ++i)
        if (!(S[i] == '\r' && i + 1 < S.size() && S[i + 1] == '\n')) R += S[i];
    return R;
}

namespace {

// The byte at 1-based position I of S, which the caller keeps in range, is
// part of an identifier character: the trailing byte of a Cyrillic letter
// counts with its lead byte.
bool WordAt(const std::string& S, int I)
{
    const size_t K = static_cast<size_t>(I - 1);
    if (AlphaDigitLen(S.c_str() + K) != 0) return true;
    return K > 0 && (static_cast<unsigned char>(S[K]) & 0xC0) == 0x80 && AlphaDigitLen(S.c_str() + K - 1) == 2;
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

} // namespace quillet
