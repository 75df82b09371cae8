// The script scanner: one process-wide scan over a NUL-terminated UTF-8
// text, read lexeme by lexeme into CurSy at two levels: the main level
// (text runs, commands, closing braces) and the parameter level (numbers,
// identifiers, symbols).
#pragma once

#include <bitset>
#include <string>

namespace quillet {

struct TRepLexem {
    int Code = 255;
    std::string Text;
    int Number = 0;
};

// Lexeme codes. Commands are 1 to 58 (their row in FCmd plus one); the
// one-character symbols that double as command names share those codes.
enum : int {
    lxDot = 33, lxSlash = 35, lxBang = 37, lxGreater = 39, lxPercent = 40,
    lxDollar = 45, lxLess = 47,
    lxText = 100, lxNumber, lxIdent, lxComma, lxColon, lxEqual, lxLBrace,
    lxRBrace, lxLParen, lxRParen, lxLBracket, lxRBracket, lxQuote, lxDQuote,
    lxBackslash, lxPlus, lxMinus, lxStar, lxQuestion, lxTilde, lxGE, lxLE, lxNE,
    lxEnd = 255
};

using SetOfChar = std::bitset<256>;

extern TRepLexem CurSy;
extern const char* ScanText;
// A byte offset into ScanText; messages turn it into a count of characters.
extern int ScanPos;

// Starts scanning Src (which must outlive the scan); returns the previous text.
const char* ScanInit(const char* Src);
void Get();
void Get1();
void PreGet1();
void GetUnparsedTextGeneral(const SetOfChar& StopSet);
void GetUnparsedText();          // up to a single quote
void GetUnparsedTextUntilCBrr(); // up to "}"
int _PosIndex();

} // namespace quillet
