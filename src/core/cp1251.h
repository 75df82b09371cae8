// Code page 1251, the encoding of old script files, to and from the engine's
// UTF-8: files are converted as they are read.
#pragma once

#include <stdexcept>
#include <string>

namespace quillet {

// A character that code page 1251 cannot hold, or bytes that are not UTF-8.
class TEncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Every byte of code page 1251 has a character, so this never fails.
std::string Cp1251ToUtf8(const std::string& S);
// Throws TEncodingError naming the character and its byte position.
std::string Utf8ToCp1251(const std::string& S);
bool IsValidUtf8(const std::string& S);
// One code point; 0 when code page 1251 has no byte for it (0 itself maps to 0).
unsigned char UnicodeToCp1251(char32_t C, bool& Ok);
char32_t Cp1251ToUnicode(unsigned char C);

} // namespace quillet
