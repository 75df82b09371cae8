// The expression calculator: recursive descent over numbers, the four
// operators and parentheses, in extended precision. Whatever else stands in
// a factor (names, "$" and "\" references) goes to the overridable Func, whose
// default asks the host's ExtFunction hook.
#pragma once

#include "diagnostics.h"

#include <functional>
#include <string>
#include <string_view>

namespace quillet {

// The kinds of symbols; _snone is never produced, _sval marks a new TValue.
enum TSymbol : unsigned char {
    _snone, _snum, _sident, _sopmul, _sopdiv, _soplus, _sopmin, _slpar, _srpar,
    _sdot, _scomma, _seof, _sval, _sdollar, _sbackslash
};

// A symbol of the calculator, or the receiver of an evaluated (sub)expression.
class TValue {
public:
    TSymbol Sym = _sval;
    long double Value = 0;
    std::string Name;
};

// A division by zero, an overflow or an invalid operation (0/0, inf-inf ...).
// It leaves Parse as an exception, as a hardware fault would.
class EMathError : public Exception {
public:
    using Exception::Exception;
};

class TCalc;

// Resolves the factor whose first symbol is the calculator's current one into
// Value.Value and reads on to the next symbol; returns true on error.
using TCalcFunction = std::function<bool(TCalc& Sender, TValue& Value)>;

class TCalc {
public:
    // Parentheses (and evaluations nested through ExtFunction) deeper than
    // this are an error rather than a stack overflow.
    static constexpr int MaxNesting = 256;

    TCalc();
    virtual ~TCalc();
    TCalc(const TCalc&) = delete;
    TCalc& operator=(const TCalc&) = delete;

    const TCalcFunction& ExtFunction() const { return FExtFunction; }
    void SetExtFunction(TCalcFunction F) { FExtFunction = std::move(F); }

    // The parser's state, for ExtFunction handlers: the text, the 1-based
    // position of the next character and the current symbol.
    std::string_view Text() const { return FText; }
    int Pos() const { return FPos; }
    void SetPos(int P) { FPos = P; }
    const TValue& Symbol() const { return FSym; }

    // Each step returns true on error; callers stop at the first true.
    // Evaluates S into Value. Keeps the text and position in force before
    // the call (also on failure and when an EMathError leaves it). S is read
    // where it lies, never copied, so that evaluations nested through Func
    // cost no more memory than their text; a NUL or the end of S ends it,
    // and the byte after S must be readable (a NUL, or more of a larger
    // NUL-terminated text that S is cut from).
    virtual bool Parse(std::string_view S, long double& Value);
    virtual bool Expr(TValue& V);
    virtual bool Term(TValue& V);
    virtual bool Factor(TValue& V);
    virtual bool Func(TValue& V, bool& ReadNext);
    virtual bool Number();
    virtual bool Designator();
    virtual bool Neither(char C);
    virtual bool Get();
    // Shows Msg to the user.
    virtual void Error(const std::string& Msg);

protected:
    std::string_view FText;
    int FPos = 1;
    TValue FSym;

private:
    TCalcFunction FExtFunction;
    int FDepth = 0;

    void SetText(std::string_view S);
};

} // namespace quillet
