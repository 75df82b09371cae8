// The value elements of a script and the one syntax of a value: constants,
// local variables, external values asked of the host, and evaluated
// arithmetic, which reaches back into the script's values through the report
// calculator. Values are text; a number is written in the general format.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "calc.h"
#include "diagnostics.h"
#include "formats.h"
#include "host.h"
#include "prgelems.h"
#include "query.h"
#include "scanner.h"
#include "variables.h"

namespace quillet {

// A text that is not a number.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// Reads a number with "." as the decimal separator, an optional sign and
// exponent, and blanks around it; anything else throws EConvertError.
long double StrToFloat(const std::string& S);
// The general format: at most 15 significant digits, no trailing zeros, the
// exponent form (1E20, 1.5E-7) only for very large or very small magnitudes.
std::string FloatToStr(long double X);

// A number or a quoted text written in the script; the value is its Text.
class TConstant : public TVariable {
public:
    const char* ClassName() const override { return "TConstant"; }
    void GetData(bool& MoreValues, std::string& Value) override;
};

// \$name: the value the last executed \SET of that name assigned.
class TLocalVarInstance : public TVariable {
public:
    TLocalVar* LocalVar = nullptr;
    const char* ClassName() const override { return "TLocalVarInstance"; }
    void GetData(bool& MoreValues, std::string& Value) override;
    bool Exec() override;
};

// The wrapper of one value given as an argument: its only item is the value
// element. As a loop parameter it binds parameter ParamIndex of Query.
class TForParam : public TBlock {
public:
    std::string Value;       // the value bound last
    bool MoreValues = false; // and whether more followed it
    TQuery* Query = nullptr;
    int ParamIndex = 0;

    TForParam() { KindName = "TForParam"; }
    const char* ClassName() const override { return "TForParam"; }
    // Binds the next value of the element to the query parameter, if any.
    bool Exec() override;
    // The wrapped value element, or nullptr when the item is none.
    TVariable* Element() const;
};

// \Ext name [, value]: asks the host each time it runs; the argument's value
// goes to the host as Data and the answer comes back in it.
class TExtVar : public TVariable {
public:
    TReportHost* Report = nullptr;
    std::string ExtName;
    std::unique_ptr<TForParam> Param;

    const char* ClassName() const override { return "TExtVar"; }
    bool Exec() override;
    // The only value element that can tell of more values to come.
    void GetData(bool& MoreValues, std::string& Value) override;

private:
    void Ask(std::string& Data, bool& More);
};

// The calculator of \EVAL and of conditions: an operand it cannot read itself
// ("\%field", "\$var", "\Ext name", "\eval{...}") is read with the script's
// value syntax and evaluated on the spot.
class TReportCalc : public TCalc {
public:
    bool Parse(std::string_view S, long double& Value) override;
    bool Func(TValue& V, bool& ReadNext) override;
    // True while Func scans an operand straight from the text being
    // evaluated: an \EVAL parsed then lies inside that text, which outlives
    // it, and need not copy its part.
    bool ScanningOperand() const { return FOperands > 0; }

private:
    // Evaluations in progress, and operands being scanned from their texts.
    // Operands are scanned from the text where it lies: a copy of the rest of
    // the text for each one would make a long expression cost the square of
    // its length.
    int FParses = 0;
    int FOperands = 0;
};

// The one calculator of evaluated expressions and conditions.
extern TReportCalc* ReportCalc;

// \EVAL{expression}: the value rounded to Precision decimals; with a number
// pattern (\EVAL '#,##0.00' {...}) the value as the pattern writes it,
// rounded once, to the pattern's decimals.
class TEval : public TVariable {
public:
    TCalc* Calc = nullptr;
    std::unique_ptr<TNumberFormat> Format; // nullptr: the general format

    // The expression: a copy of its own, or, for an \EVAL that an
    // evaluation parses out of its own text, the part of that text (which
    // outlives this element).
    std::string_view Expression() const { return FBorrowed ? FView : std::string_view(FOwned); }
    void SetExpression(std::string Text) { FOwned = std::move(Text); FBorrowed = false; }
    void BorrowExpression(std::string_view Text) { FView = Text; FBorrowed = true; }

    TEval() { KindName = "TEval"; }
    const char* ClassName() const override { return "TEval"; }
    // The expression's value; 0 when the calculator rejects it.
    long double Compute();
    // The same before rounding to Precision.
    long double ComputeExact();
    void GetData(bool& MoreValues, std::string& Value) override;
    bool Exec() override;

private:
    std::string FOwned;
    std::string_view FView;
    bool FBorrowed = false;
};

// \SET name = value: assigns when it runs and prints nothing.
class TLocalVarDef : public TPrgElem {
public:
    TLocalVar* LocalVar = nullptr;
    TVariable* Formula = nullptr;        // the value, held by FormulaParam
    std::unique_ptr<TForParam> FormulaParam;

    const char* ClassName() const override { return "TLocalVarDef"; }
    bool Exec() override;
};

// The position of Name in LocalVarList, ignoring letter case, or -1.
int LocalVarIndex(const std::string& Name);

namespace IkParser {
// value = number | "'" text "'" | "\" ( "%" name | "$" name | "ext" ... | "eval" ... )
// Parses one value for Parent into a wrapper that belongs to no block yet.
TForParam* Expr(TPrgElem* Parent);
} // namespace IkParser

// Raw text from the scanner's position up to the first character of StopSet
// that stands outside braces, where it lies in the scanner's text (no copy;
// CurSy becomes an empty text lexeme). Like the scanner's raw reader it
// takes the first character whatever it is; unlike it, a "{...}" group
// hides its characters, so a nested "\eval{...}" is read whole.
std::string_view UnparsedTextBalanced(const SetOfChar& StopSet);
// Peeks at the next parameter lexeme as PreGet1 does, except that a character
// no lexeme begins with (a dash, a guillemet, a tab in the text after a
// command) and a number leave CurSy.Code 0 instead of raising or reading on.
int PeekLexeme();

} // namespace quillet
