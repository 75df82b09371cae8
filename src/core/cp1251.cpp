// Code page 1251 to and from Unicode. The lower half is ASCII; the upper half
// comes from the table below. Byte 0x98 has no character in code page 1251:
// it stands for U+0098 both ways, so that any byte string survives a round trip.
#include "cp1251.h"

namespace quillet {

namespace {

const char16_t Upper[128] = {
    // 0x80
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    // 0x90
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    // 0xA0
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    // 0xB0
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    // 0xC0..0xFF: А..я, in alphabetical order without gaps
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

void AppendUtf8(std::string& Out, char32_t C)
{
    if (C < 0x80) {
        Out += static_cast<char>(C);
    } else if (C < 0x800) {
        Out += static_cast<char>(0xC0 | (C >> 6));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    } else if (C < 0x10000) {
        Out += static_cast<char>(0xE0 | (C >> 12));
        Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    } else {
        Out += static_cast<char>(0xF0 | (C >> 18));
        Out += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
        Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    }
}

// Decodes the code point at S[I] and sets Len to its length in bytes; returns
// false for anything that is not well-formed UTF-8 (overlong forms,
// surrogates and values past U+10FFFF included).
bool DecodeUtf8(const std::string& S, size_t I, char32_t& C, size_t& Len)
{
    auto B0 = static_cast<unsigned char>(S[I]);
    char32_t Min;
    if (B0 < 0x80) { C = B0; Len = 1; return true; }
    if (B0 >= 0xC2 && B0 <= 0xDF) { C = B0 & 0x1F; Len = 2; Min = 0x80; }
    else if (B0 >= 0xE0 && B0 <= 0xEF) { C = B0 & 0x0F; Len = 3; Min = 0x800; }
    else if (B0 >= 0xF0 && B0 <= 0xF4) { C = B0 & 0x07; Len = 4; Min = 0x10000; }
    else return false;
    if (S.size() - I < Len) return false;
    for (size_t k = 1; k < Len; ++k) {
        auto B = static_cast<unsigned char>(S[I + k]);
        if ((B & 0xC0) != 0x80) return false;
        C = (C << 6) | (B & 0x3F);
    }
    return C >= Min && C <= 0x10FFFF && !(C >= 0xD800 && C <= 0xDFFF);
}

std::string Hex4(char32_t C)
{
    static const char Digits[] = "0123456789ABCDEF";
    std::string R;
    for (; C != 0 || R.size() < 4; C >>= 4) R.insert(R.begin(), Digits[C & 0xF]);
    return R;
}

} // namespace

char32_t Cp1251ToUnicode(unsigned char C)
{
    return C < 0x80 ? C : Upper[C - 0x80];
}

unsigned char UnicodeToCp1251(char32_t C, bool& Ok)
{
    Ok = true;
    if (C < 0x80) return static_cast<unsigned char>(C);
    // The common case, the Cyrillic alphabet, without a search.
    if (C >= 0x0410 && C <= 0x044F) return static_cast<unsigned char>(C - 0x0410 + 0xC0);
    for (int i = 0; i < 0x40; ++i)
        if (Upper[i] == C) return static_cast<unsigned char>(0x80 + i);
    Ok = false;
    return 0;
}

std::string Cp1251ToUtf8(const std::string& S)
{
    std::string Out;
    Out.reserve(S.size() * 2);
    for (char Ch : S) AppendUtf8(Out, Cp1251ToUnicode(static_cast<unsigned char>(Ch)));
    return Out;
}

std::string Utf8ToCp1251(const std::string& S)
{
    std::string Out;
    Out.reserve(S.size());
    size_t I = 0;
    while (I < S.size()) {
        char32_t C;
        size_t Len;
        if (!DecodeUtf8(S, I, C, Len))
            throw TEncodingError("invalid UTF-8 at byte " + std::to_string(I + 1));
        bool Ok;
        unsigned char B = UnicodeToCp1251(C, Ok);
        if (!Ok) {
            std::string Shown;
            // A control character would garble the message; name it only.
            if (C >= 0xA0) Shown = " \"" + S.substr(I, Len) + "\"";
            throw TEncodingError("character U+" + Hex4(C) + Shown + " at byte " + std::to_string(I + 1) +
                                 " has no code page 1251 byte");
        }
        Out += static_cast<char>(B);
        I += Len;
    }
    return Out;
}

bool IsValidUtf8(const std::string& S)
{
    size_t I = 0;
    while (I < S.size()) {
        char32_t C;
        size_t Len;
        if (!DecodeUtf8(S, I, C, Len)) return false;
        I += Len;
    }
    return true;
}

} // namespace quillet
