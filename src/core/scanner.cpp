// The scanner cuts the script into lexemes on demand, always into CurSy. The
// main level sees text runs, backslash commands and closing braces; the
// parameter level, used by command handlers, sees numbers, identifiers and
// punctuation. The text ends at its first NUL, which the scanner never passes:
// it moves only over non-NUL characters, so "at the end" is simply "at the NUL".
#include "scanner.h"

#include <cstring>

#include "commands.h"
#include "diagnostics.h"
#include "genutils.h"

namespace quillet {

TRepLexem CurSy;
const char* ScanText = nullptr;
int ScanPos = 0;

namespace {

// The character at ScanPos; NUL at the end, and when there is no text at all.
char Cur()
{
    return ScanText && ScanPos >= 0 ? ScanText[ScanPos] : '\0';
}

bool AtEnd() { return Cur() == '\0'; }

bool IsBlank(char C) { return C == ' ' || C == '\r' || C == '\n'; }

// Skips blanks and "#" comments; true when the end of the script is reached.
// A line end right after a comment stops the skipping: the main level then
// sees it as the start of a text run.
bool SkipBlanksAndComments()
{
    for (;;) {
        while (IsBlank(Cur())) ++ScanPos;
        if (Cur() == '#') {
            while (!AtEnd() && Cur() != '\n') ++ScanPos;
            if (AtEnd()) return true;
            ++ScanPos; // the LF that ends the comment
        }
        if (AtEnd()) return true;
        if (Cur() != '#' && Cur() != ' ') return false;
    }
}

// Case-insensitive for ASCII letters only: Cyrillic letters must match
// exactly, as the names in the table are all ASCII.
bool SameName(const std::string& A, const char* B)
{
    size_t N = std::strlen(B);
    if (A.size() != N) return false;
    for (size_t i = 0; i < N; ++i) {
        char X = A[i], Y = B[i];
        if (X >= 'a' && X <= 'z') X = static_cast<char>(X - 'a' + 'A');
        if (Y >= 'a' && Y <= 'z') Y = static_cast<char>(Y - 'a' + 'A');
        if (X != Y) return false;
    }
    return true;
}

// The code of a command name: the first equal row wins, so duplicates
// resolve to their earliest row; no row at all leaves it text.
int CommandCode(const std::string& Name)
{
    for (int Row = 0; Row < CmdCount; ++Row)
        if (FCmd[Row].Name && SameName(Name, FCmd[Row].Name)) return Row + 1;
    return lxText;
}

// The parameter-level lexeme at ScanPos into CurSy. Consume false leaves
// ScanPos at the lexeme's first character; Start receives that position.
// blank_and_comments_skipped -> number | ident | symbol
void ReadParam(bool Consume, int& Start)
{
    CurSy.Code = lxEnd;
    Start = ScanPos;
    if (SkipBlanksAndComments()) return;
    Start = ScanPos;
    char C = Cur();

    if (IsDigit(C)) {
        // A value beyond 32 bits is no lexeme at all; the caller's own
        // "Number expected" then reports it. The digits stay consumed.
        long long Value = 0;
        bool TooLarge = false;
        while (IsDigit(Cur())) {
            if (!TooLarge) {
                Value = Value * 10 + (Cur() - '0');
                if (Value > 2147483647LL) TooLarge = true;
            }
            ++ScanPos;
        }
        if (TooLarge) return;
        CurSy.Code = lxNumber;
        CurSy.Number = static_cast<int>(Value);
        CurSy.Text.assign(ScanText + Start, static_cast<size_t>(ScanPos - Start));
        if (!Consume) ScanPos = Start;
        return;
    }

    if (IsAlphaDigit(ScanText + ScanPos)) {
        while (int L = AlphaDigitLen(ScanText + ScanPos)) ScanPos += L;
        CurSy.Code = lxIdent;
        CurSy.Text.assign(ScanText + Start, static_cast<size_t>(ScanPos - Start));
        if (!Consume) ScanPos = Start;
        return;
    }

    CurSy.Text.assign(1, C);
    // C is not NUL here, so looking one further stays inside the text.
    const char Next = ScanText[ScanPos + 1];
    int Length = 1;
    int Code;
    switch (C) {
    case ',': Code = lxComma; break;
    case ':': Code = lxColon; break;
    case '=': Code = lxEqual; break;
    case '{': Code = lxLBrace; break;
    case '}': Code = lxRBrace; break;
    case '(': Code = lxLParen; break;
    case ')': Code = lxRParen; break;
    case '[': Code = lxLBracket; break;
    case ']': Code = lxRBracket; break;
    case '\'': Code = lxQuote; break;
    case '"': Code = lxDQuote; break;
    case '\\': Code = lxBackslash; break;
    case '+': Code = lxPlus; break;
    case '-': Code = lxMinus; break;
    case '*': Code = lxStar; break;
    case '?': Code = lxQuestion; break;
    case '~': Code = lxTilde; break;
    case '.': Code = lxDot; break;
    case '/': Code = lxSlash; break;
    case '%': Code = lxPercent; break;
    case '$': Code = lxDollar; break;
    case '<':
        if (Next == '=') { Code = lxLE; Length = 2; }
        else if (Next == '>') { Code = lxNE; Length = 2; }
        else Code = lxLess;
        break;
    case '>':
        if (Next == '=') { Code = lxGE; Length = 2; }
        else Code = lxGreater;
        break;
    case '!':
        if (Next == '=') { Code = lxNE; Length = 2; }
        else Code = lxBang;
        break;
    default:
        // The message quotes the character at ScanPos, which is this one.
        ErrMsg(etUnknownSymbol, "");
    }
    if (Length == 2) CurSy.Text += Next;
    CurSy.Code = Code;
    if (Consume) ScanPos += Length;
}

// A command after "\": the name is whatever the parameter level reads there.
void ReadCommand()
{
    ++ScanPos; // the backslash
    // "\#" is the one escape of its own: "#" would otherwise open a comment.
    if (Cur() == '#') {
        CurSy.Code = lxText;
        CurSy.Text = "#";
        ++ScanPos;
        return;
    }
    int Start;
    ReadParam(true, Start);
    if (CurSy.Code == lxEnd) {
        // A backslash with nothing after it ends the script. A number too
        // large for a lexeme is written as it stands, like any other number
        // after a backslash, rather than looked up under a stale name.
        if (AtEnd()) return;
        CurSy.Code = lxText;
        CurSy.Text.assign(ScanText + Start, static_cast<size_t>(ScanPos - Start));
        return;
    }
    // Anything that names no command stands for itself: "\{" is "{".
    CurSy.Code = CommandCode(CurSy.Text);
}

// A text run: line ends and runs of blanks fold into one space; it ends
// before "#", "\", "}" or the end of the script.
void ReadText()
{
    CurSy.Text.clear();
    if (Cur() == '}') {
        CurSy.Code = lxRBrace;
        ++ScanPos;
        return;
    }
    std::string& T = CurSy.Text;
    do {
        char C = Cur();
        if (C == '\r' || (C == '\n' && ScanText[ScanPos + 1] == '\0')) {
            // dropped: CR always, and the LF that ends the script
        } else if (C == ' ' || C == '\n') {
            if (T.empty() || T.back() != ' ') T += ' ';
        } else {
            T += C;
        }
        ++ScanPos;
    } while (!AtEnd() && Cur() != '#' && Cur() != '\\' && Cur() != '}');
    CurSy.Code = T.empty() ? lxEnd : lxText;
}

} // namespace

const char* ScanInit(const char* Src)
{
    const char* Old = ScanText;
    ScanText = Src;
    ScanPos = 0;
    return Old;
}

// main_lexeme -> "\" command | "}" | text_run
void Get()
{
    for (;;) {
        CurSy.Code = lxEnd;
        if (SkipBlanksAndComments()) return;
        char C = Cur();
        if (C == '{') ErrMsg(etNotAllowed, "\"{\" (use \"\\{\")");
        if (C == '\\') {
            ReadCommand();
            return;
        }
        ReadText();
        // A run of nothing but CRs comes out empty; that is not the end of
        // the script unless the text really ends there.
        if (CurSy.Code != lxEnd || AtEnd()) return;
    }
}

void Get1()
{
    int Start;
    ReadParam(true, Start);
}

void PreGet1()
{
    int Start;
    ReadParam(false, Start);
}

// raw_text -> any_char { char_not_in_StopSet }
void GetUnparsedTextGeneral(const SetOfChar& StopSet)
{
    CurSy.Code = lxText;
    CurSy.Text.clear();
    // The first character is taken whatever it is (callers stand on the
    // opening symbol), but the end of the script is never passed.
    if (AtEnd()) return;
    const int Start = ScanPos++;
    while (!AtEnd() && !StopSet[static_cast<unsigned char>(Cur())]) ++ScanPos;
    CurSy.Text.assign(ScanText + Start, static_cast<size_t>(ScanPos - Start));
}

void GetUnparsedText()
{
    static const SetOfChar Stop = SetOfChar().set('\'');
    GetUnparsedTextGeneral(Stop);
}

void GetUnparsedTextUntilCBrr()
{
    static const SetOfChar Stop = SetOfChar().set('}');
    GetUnparsedTextGeneral(Stop);
}

int _PosIndex()
{
    return ScanPos;
}

} // namespace quillet
