// The calculator's scanner and recursive-descent evaluator. Errors are shown
// through Error and travel up as a true result; floating-point faults, which
// C++ does not trap, are detected after each operation and thrown.
#include "calc.h"

#include "genutils.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace quillet {

namespace {

// The one-character symbols.
const struct { char Ch; TSymbol Sym; } SingleSymbols[] = {
    {'(', _slpar}, {')', _srpar}, {'*', _sopmul}, {'/', _sopdiv}, {'+', _soplus},
    {'-', _sopmin}, {',', _scomma}, {'.', _sdot}, {'$', _sdollar}, {'\\', _sbackslash},
};

const char* const MsgDivByZero = "Floating point division by zero";
const char* const MsgOverflow = "Floating point overflow";
const char* const MsgInvalidOp = "Invalid floating point operation";

// The operations as the floating-point unit reports them: an overflow is an
// infinite result of finite operands, an invalid operation a NaN made from
// numbers.
long double Checked(long double R, long double A, long double B)
{
    if (std::isnan(R) && !std::isnan(A) && !std::isnan(B)) throw EMathError(MsgInvalidOp);
    if (std::isinf(R) && std::isfinite(A) && std::isfinite(B)) throw EMathError(MsgOverflow);
    return R;
}

long double Divide(long double A, long double B)
{
    if (B == 0 && std::isfinite(A)) throw EMathError(A == 0 ? MsgInvalidOp : MsgDivByZero);
    return Checked(A / B, A, B);
}

// Puts back the text and position in force before Parse, however it ends.
class TSavedText {
public:
    TSavedText(std::string_view& Text, int& Pos) : FText(Text), FPos(Pos), FOldText(Text), FOldPos(Pos) {}
    ~TSavedText() { FText = FOldText; FPos = FOldPos; }
    TSavedText(const TSavedText&) = delete;
    TSavedText& operator=(const TSavedText&) = delete;

private:
    std::string_view& FText;
    int& FPos;
    std::string_view FOldText;
    int FOldPos;
};

class TNestLevel {
public:
    explicit TNestLevel(int& Depth) : FDepth(Depth) { ++FDepth; }
    ~TNestLevel() { --FDepth; }
    TNestLevel(const TNestLevel&) = delete;
    TNestLevel& operator=(const TNestLevel&) = delete;

private:
    int& FDepth;
};

} // namespace

TCalc::TCalc() = default;

TCalc::~TCalc() = default;

void TCalc::SetText(std::string_view S)
{
    FText = S;
    FPos = 1;
}

void TCalc::Error(const std::string& Msg)
{
    ShowMessageSync(Msg);
}

bool TCalc::Parse(std::string_view S, long double& Value)
{
    // Fixed text, whatever the dialogue language.
    static const std::string MsgTrailing = "Calc: ошибочное выражение перед позицией ";
    bool Failed;
    int P;
    {
        TSavedText Saved(FText, FPos);
        SetText(S);
        if (Get()) return true;
        TValue V;
        Failed = Expr(V);
        Value = V.Value;
        P = FPos;
    }
    // Text after a complete expression is reported but does not fail it.
    // P counts bytes; the message counts characters.
    if (FSym.Sym != _seof) {
        const size_t Before = CharCount(S.data(), static_cast<size_t>(std::clamp(P - 1, 0, static_cast<int>(S.size()))));
        Error(MsgTrailing + std::to_string(Before + 1) + "\r\n" + Excerpt(S));
    }
    return Failed;
}

// Expr = [ "+" | "-" ] Term { ( "+" | "-" ) Term }
bool TCalc::Expr(TValue& V)
{
    // Every parenthesis and every evaluation nested through Func passes here.
    TNestLevel Level(FDepth);
    if (FDepth > MaxNesting) {
        Error("Calc: expression nested deeper than " + std::to_string(MaxNesting) + " levels");
        return true;
    }
    long double Sign = 1;
    if (FSym.Sym == _soplus || FSym.Sym == _sopmin) {
        Sign = FSym.Sym == _sopmin ? -1 : 1;
        if (Get()) return true;
    }
    TValue T;
    bool First = true;
    for (;;) {
        if (Term(T)) return true;
        long double Signed = Sign * T.Value;
        V.Value = First ? Signed : Checked(Signed + V.Value, Signed, V.Value);
        First = false;
        if (FSym.Sym != _soplus && FSym.Sym != _sopmin) return false;
        Sign = FSym.Sym == _sopmin ? -1 : 1;
        if (Get()) return true;
    }
}

// Term = Factor { ( "*" | "/" ) Factor }
bool TCalc::Term(TValue& V)
{
    V.Value = 1;
    TSymbol Op = _sopmul;
    TValue F;
    for (;;) {
        if (Factor(F)) return true;
        V.Value = Op == _sopmul ? Checked(V.Value * F.Value, V.Value, F.Value) : Divide(V.Value, F.Value);
        if (FSym.Sym != _sopmul && FSym.Sym != _sopdiv) return false;
        Op = FSym.Sym;
        if (Get()) return true;
    }
}

// Factor = number | "(" Expr ")" | Func
bool TCalc::Factor(TValue& V)
{
    bool ReadNext = true;
    switch (FSym.Sym) {
    case _snum:
        V.Value = FSym.Value;
        break;
    case _slpar:
        if (Get() || Expr(V)) return true;
        if (FSym.Sym != _srpar) {
            Error("\")\" expected");
            return true;
        }
        break;
    default:
        if (Func(V, ReadNext)) return true;
        break;
    }
    return ReadNext ? Get() : false;
}

// Func = anything else; the handler reads on past the factor itself.
bool TCalc::Func(TValue& V, bool& ReadNext)
{
    ReadNext = false;
    if (FExtFunction) return FExtFunction(*this, V);
    Error("TCalc.Factor: property Func not assigned by is tried to use");
    return true;
}

// number = digit { digit | "." }
bool TCalc::Number()
{
    int Len = static_cast<int>(FText.size());
    int Start = FPos;
    while (FPos <= Len && (IsDigit(FText[static_cast<size_t>(FPos - 1)]) || FText[static_cast<size_t>(FPos - 1)] == '.'))
        ++FPos;
    const char* First = FText.data() + Start - 1;
    const char* Last = FText.data() + FPos - 1;
    long double X = 0;
    auto Res = std::from_chars(First, Last, X, std::chars_format::fixed);
    if (Res.ptr != Last) return true;
    if (Res.ec == std::errc::result_out_of_range) {
        // Too small to hold is zero; too large is no number.
        const char* Dot = std::find(First, Last, '.');
        if (std::find_if(First, Dot, [](char C) { return C != '0'; }) != Dot) return true;
        X = 0;
    } else if (Res.ec != std::errc()) {
        return true;
    }
    FSym.Sym = _snum;
    FSym.Value = X;
    return false;
}

// identifier = letter-or-digit { letter-or-digit }
bool TCalc::Designator()
{
    int Len = static_cast<int>(FText.size());
    int Start = FPos;
    while (FPos <= Len) {
        const int L = AlphaDigitLen(FText.data() + FPos - 1);
        if (L == 0) break;
        FPos += L;
    }
    FSym.Sym = _sident;
    FSym.Name = FText.substr(static_cast<size_t>(Start - 1), static_cast<size_t>(FPos - Start));
    return false;
}

bool TCalc::Neither(char C)
{
    for (const auto& S : SingleSymbols) {
        if (S.Ch != C) continue;
        FSym.Sym = S.Sym;
        // "$" and "\" stay under FPos: Func reads the whole reference from there.
        if (S.Sym != _sdollar && S.Sym != _sbackslash) ++FPos;
        return false;
    }
    return true;
}

bool TCalc::Get()
{
    FSym.Sym = _seof;
    int Len = static_cast<int>(FText.size());
    // A handler may leave FPos anywhere; never read before the text.
    if (FPos < 1) FPos = 1;
    while (FPos <= Len && FText[static_cast<size_t>(FPos - 1)] == ' ') ++FPos;
    if (FPos > Len) return false;
    char C = FText[static_cast<size_t>(FPos - 1)];
    if (IsDigit(C)) return Number();
    if (IsAlphaDigit(FText.data() + FPos - 1)) return Designator();
    return Neither(C);
}

} // namespace quillet
