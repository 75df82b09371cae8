// Values enter the program here: the value elements, the value syntax every
// command argument shares (IkParser::Expr), local variables, external values
// asked of the host, and \EVAL with the calculator that resolves a script's
// references inside an expression by scanning them as values at run time.
#include "values.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "genutils.h"
#include "fmtelems.h"
#include "handlers.h"
#include "parser.h"
#include "queries.h"

namespace quillet {

namespace {

TReportCalc TheReportCalc;

// A value element's GetData for callers that want the text only.
std::string ValueOf(TVariable* V)
{
    bool More = false;
    std::string S;
    V->GetData(More, S);
    return S;
}

bool IsBlank(char C) { return C == ' ' || C == '\r' || C == '\n'; }

// The scanner's skipping of blanks and "#" comments, to look at the character
// a parameter lexeme would start with.
void SkipBlanksAndComments()
{
    auto Cur = [] { return ScanText[ScanPos]; };
    for (;;) {
        while (IsBlank(Cur())) ++ScanPos;
        if (Cur() == '#') {
            while (Cur() && Cur() != '\n') ++ScanPos;
            if (!Cur()) return;
            ++ScanPos;
        }
        if (!Cur() || (Cur() != '#' && Cur() != ' ')) return;
    }
}

} // namespace

TReportCalc* ReportCalc = &TheReportCalc;

// ---------------------------------------------------------------------------
// Numbers as text

long double StrToFloat(const std::string& S)
{
    auto Bad = [&S]() -> EConvertError { return EConvertError("'" + S + "' is not a valid floating point value"); };
    size_t B = 0, E = S.size();
    while (B < E && static_cast<unsigned char>(S[B]) <= ' ') ++B;
    while (E > B && static_cast<unsigned char>(S[E - 1]) <= ' ') --E;
    const char* First = S.data() + B;
    const char* Last = S.data() + E;
    bool Negative = false;
    if (First < Last && (*First == '+' || *First == '-')) {
        Negative = *First == '-';
        ++First;
    }
    // from_chars alone would take "inf", "nan" and a second sign.
    if (First == Last || !(IsDigit(*First) || *First == '.')) throw Bad();
    long double X = 0;
    auto R = std::from_chars(First, Last, X, std::chars_format::general);
    if (R.ec != std::errc() || R.ptr != Last) throw Bad();
    return Negative ? -X : X;
}

std::string FloatToStr(long double X)
{
    if (std::isnan(X)) return "NAN";
    if (std::isinf(X)) return X < 0 ? "-INF" : "INF";
    if (X == 0) return "0";
    // d.dddddddddddddde±N: the value rounded to 15 significant digits.
    char Buf[64];
    auto R = std::to_chars(Buf, Buf + sizeof Buf, X, std::chars_format::scientific, 14);
    std::string T(Buf, R.ptr);
    std::string Out;
    if (T[0] == '-') {
        Out = "-";
        T.erase(0, 1);
    }
    const size_t EPos = T.find('e');
    const int Exp = std::stoi(T.substr(EPos + 1));
    std::string Digits = T.substr(0, 1) + T.substr(2, EPos - 2);
    while (Digits.size() > 1 && Digits.back() == '0') Digits.pop_back();

    if (Exp >= 15 || Exp < -4) {
        Out += Digits[0];
        if (Digits.size() > 1) Out += "." + Digits.substr(1);
        Out += "E" + std::to_string(Exp);
    } else if (Exp < 0) {
        Out += "0." + std::string(static_cast<size_t>(-Exp - 1), '0') + Digits;
    } else {
        const size_t IntLen = static_cast<size_t>(Exp) + 1;
        if (Digits.size() <= IntLen) {
            Out += Digits + std::string(IntLen - Digits.size(), '0');
        } else {
            Out += Digits.substr(0, IntLen) + "." + Digits.substr(IntLen);
        }
    }
    return Out;
}

// ---------------------------------------------------------------------------
// Value elements

void TConstant::GetData(bool& MoreValues, std::string& Value)
{
    MoreValues = false;
    Value = Text;
}

void TLocalVarInstance::GetData(bool& MoreValues, std::string& Value)
{
    Value.clear();
    if (!LocalVar) ErrMsg(etGeneral, "TLocalVarInstance.GetData: LocalVar = nil");
    LocalVar->GetData(MoreValues, Value);
}

bool TLocalVarInstance::Exec()
{
    bool More = false;
    GetData(More, Text);
    return TText::Exec();
}

TVariable* TForParam::Element() const
{
    return Items.Count() > 0 ? dynamic_cast<TVariable*>(Items[0]) : nullptr;
}

bool TForParam::Exec()
{
    TVariable* V = Element();
    if (!V) ErrMsg(etGeneral, "PrgElems::TForParam.Exec: PrgList.Items[0] is not TVariable");
    if (Query) {
        const int Count = Query->ParamCount();
        if (Count > ParamIndex) {
            std::string S;
            V->GetData(MoreValues, S);
            Value = S;
            Query->SetParam(ParamIndex, Value);
        } else {
            ShowMessageSync("TForParam.Exec: ParamIndex=" + std::to_string(ParamIndex) +
                            " >= Query.ParamCount=" + std::to_string(Count));
        }
    }
    return true;
}

void TExtVar::Ask(std::string& Data, bool& More)
{
    // The argument's value goes to the host in Data. A failure to fetch it
    // leaves Data as far as it got, and the host is asked all the same.
    if (Param) {
        try {
            TVariable* V = Param->Element();
            if (!V) ErrMsg(etGeneral, "PrgList::TExtVar.Exec: Param.PrgList[0] is not TVariable");
            Data = ValueOf(V);
        } catch (const TThreadException&) {
            throw;
        } catch (const Exception&) {
        }
    }
    More = true;
    if (Report) {
        // A keep-together group that runs again is answered as its first run
        // was.
        AskOnce(this, ExtName, Data, More, [&] { Report->ExtFunction(ExtName, Data, More); });
    } else {
        ShowMessageSync("No value for the external value \"" + ExtName +
                        "\": the program running the report gives no external values (Event ExtFunc == nil)");
        Data.clear();
        More = false;
    }
}

bool TExtVar::Exec()
{
    Text.clear();
    bool More = true;
    Ask(Text, More);
    return TText::Exec();
}

void TExtVar::GetData(bool& MoreValues, std::string& Value)
{
    Value.clear();
    bool More = true;
    Ask(Value, More);
    MoreValues = More;
}

long double TEval::ComputeExact()
{
    // Operands such as "\%field" are parsed now, and find their loop from
    // where this element stands.
    SetPrgBlockCur(Parent);
    long double X = 0;
    if (Calc && !Calc->Parse(Expression(), X)) return X;
    return 0;
}

long double TEval::Compute()
{
    return RoundFloat(ComputeExact(), Precision);
}

void TEval::GetData(bool& MoreValues, std::string& Value)
{
    // A pattern rounds by itself: rounding to Precision first would round
    // twice (0.124996 would become 0.125 and then 0.13).
    Value = Format ? Format->Format(ComputeExact()) : FloatToStr(Compute());
    MoreValues = false;
}

bool TEval::Exec()
{
    bool More = false;
    GetData(More, Text);
    return TText::Exec();
}

bool TLocalVarDef::Exec()
{
    if (!LocalVar) ErrMsg(etGeneral, "TLocalVarDef.Exec: LocalVar = nil");
    if (!Formula) ErrMsg(etGeneral, "TLocalVarDef.Exec: Formula = nil");
    SetPrgBlockCur(Parent);
    LocalVar->Value = ValueOf(Formula);
    return true;
}

// ---------------------------------------------------------------------------
// The report calculator

bool TReportCalc::Parse(std::string_view S, long double& Value)
{
    ++FParses;
    struct TPop {
        int& Parses;
        ~TPop() { --Parses; }
    } Pop{FParses};
    return TCalc::Parse(S, Value);
}

bool TReportCalc::Func(TValue& V, bool& ReadNext)
{
    ReadNext = true;
    bool Failed = true;
    // The operand and everything after it, scanned as script text; the
    // scanner's own text and position are put back afterwards. A "\" or "$"
    // reference stands under FPos. A name or an operator the calculator has
    // already read past is scanned again from its first character, so that
    // it fails as no value: skipped, it would let "2*-3" be 6 and "x 5" be 5.
    int Start = FPos - 1;
    if (FSym.Sym == _sident)
        Start -= static_cast<int>(FSym.Name.size());
    else if (FSym.Sym != _sbackslash && FSym.Sym != _sdollar && FSym.Sym != _seof)
        Start -= 1;
    const size_t From = static_cast<size_t>(std::clamp(Start, 0, static_cast<int>(FText.size())));
    // Inside Parse the text lies in a NUL-terminated text that outlives the
    // operand; outside it (a caller of Func alone) it is copied.
    std::string Copy;
    if (FParses == 0) Copy = std::string(FText);
    const char* Whole = FParses == 0 ? Copy.c_str() : FText.data();
    const int OldPos = ScanPos;
    const char* OldText = ScanInit(Whole + From);
    // A nested evaluation points PrgBlockCur into the wrapper destroyed
    // below; the operands after it must resolve from where this one did.
    TBlock* OldBlock = PrgBlockCur;
    ++FOperands;
    auto Finish = [&] {
        --FOperands;
        if (Failed) ShowMessageSync("TReportCalc.Func: Exception generated by buffer='" + Excerpt(FText) + "'");
        FPos = static_cast<int>(From) + 1 + _PosIndex(); // past what the scanner took
        FSym.Sym = _snone;
        ScanInit(OldText);
        ScanPos = OldPos;
        PrgBlockCur = OldBlock;
    };
    try {
        std::unique_ptr<TForParam> P(IkParser::Expr(PrgBlockCur));
        // The text of a nested evaluation ends where its expression does, not
        // at a NUL: an operand that reads on past it (an unclosed quote) has
        // no end.
        if (From + static_cast<size_t>(_PosIndex()) > FText.size()) ErrMsg(etExpectedExpr, "");
        if (TVariable* E = P->Element()) {
            V.Value = StrToFloat(ValueOf(E));
            Failed = false;
        }
    } catch (...) {
        Finish();
        throw;
    }
    Finish();
    return Failed;
}

// ---------------------------------------------------------------------------
// Parsing values

int LocalVarIndex(const std::string& Name)
{
    if (!LocalVarList) return -1;
    std::string Key = Name;
    tolower(Key);
    for (int i = 0; i < LocalVarList->Count(); ++i) {
        std::string N = (*LocalVarList)[i]->Name;
        if (tolower(N) == Key) return i;
    }
    return -1;
}

std::string_view UnparsedTextBalanced(const SetOfChar& StopSet)
{
    CurSy.Code = lxText;
    CurSy.Text.clear();
    if (!ScanText[ScanPos]) return {};
    const int Start = ScanPos;
    int Depth = 0;
    for (bool First = true; ScanText[ScanPos]; First = false) {
        const char C = ScanText[ScanPos];
        if (!First && Depth == 0 && StopSet[static_cast<unsigned char>(C)]) break;
        if (C == '{') ++Depth;
        else if (C == '}' && Depth > 0) --Depth;
        ++ScanPos;
    }
    return std::string_view(ScanText + Start, static_cast<size_t>(ScanPos - Start));
}

int PeekLexeme()
{
    static const std::string Symbols = ",:={}()[]'\"\\+-*?~./%$<>!";
    SkipBlanksAndComments();
    const char C = ScanText[ScanPos];
    if (C && (IsDigit(C) || (!IsAlphaDigit(ScanText + ScanPos) && Symbols.find(C) == std::string::npos))) {
        CurSy.Code = 0;
        return 0;
    }
    PreGet1();
    return CurSy.Code;
}

namespace IkParser {

TForParam* Expr(TPrgElem* Parent)
{
    TNestingGuard Guard;
    auto P = std::make_unique<TForParam>();
    if (Parent) P->Parent = dynamic_cast<TBlock*>(Parent) ? static_cast<TBlock*>(Parent) : Parent->Parent;
    // Whatever the value's handler builds lands in P.
    TBlock* Saved = PrgBlockCur;
    PrgBlockCur = P.get();
    try {
        auto AddConstant = [&](const std::string& S) {
            auto C = new TConstant;
            C->Text = S;
            P->Add(C);
        };
        Get1();
        switch (CurSy.Code) {
        case lxNumber:
            AddConstant(std::to_string(CurSy.Number));
            break;
        case lxQuote:
            // The raw reader takes its first character whatever it is: an
            // empty text '' would otherwise swallow the script up to the
            // next quote.
            if (ScanText[ScanPos] == '\'') {
                ++ScanPos;
                AddConstant("");
                break;
            }
            GetUnparsedText();
            AddConstant(CurSy.Text);
            Get1();
            if (CurSy.Code != lxQuote) ErrMsg(etExpected, "\"'\"");
            break;
        case lxBackslash: {
            Get1();
            std::string Name = CurSy.Text;
            tolower(Name);
            if (CurSy.Code == lxPercent) {
                Variable();
            } else if (CurSy.Code == lxDollar) {
                LocalVar();
            } else if (CurSy.Code == lxIdent) {
                if (Name == "ext") Extern();
                else if (Name == "eval") Eval();
                else ErrMsg(etExpected, "\"EXT\" | \"$\" | \"%\"");
            } else {
                ErrMsg(etExpected, "\"EXT\" | \"$\" | \"%\" | \"EVAL\"");
            }
            break;
        }
        default:
            ErrMsg(etExpectedExpr, "");
        }
        if (auto* F = dynamic_cast<TSQLFor*>(Parent); F && F->Query) P->Query = F->Query->Qry.get();
    } catch (...) {
        PrgBlockCur = Saved;
        throw;
    }
    PrgBlockCur = Saved;
    return P.release();
}

} // namespace IkParser

// ---------------------------------------------------------------------------
// Handlers

// Ext := ( "Ext" | "EXT" ) name [ "," value ]
void Extern()
{
    auto E = std::make_unique<TExtVar>();
    E->ExtName = ExpectIdent();
    E->Report = RepComponent;
    E->Parent = PrgBlockCur;
    if (PeekLexeme() == lxComma) {
        Get1();
        // What follows the comma is the one value handed to the host with the
        // question; a writer who meant a list of external values learns so.
        const std::string Hint = "after \"\\Ext " + E->ExtName +
                                 ",\" comes the one value passed to it ('text', a number, \\$variable, "
                                 "\\%field, \\EVAL{...}); two external values are written apart, without a comma: "
                                 "\\Ext " + E->ExtName + " \\Ext other";
        if (PeekLexeme() == lxIdent) ErrMsg(etExpectedExpr, ": " + Hint);
        E->Param.reset(IkParser::Expr(E.get()));
        // An external value's argument cannot be an external value itself.
        TPrgElem* First = E->Param->Items.Count() > 0 ? E->Param->Items[0] : nullptr;
        if (!dynamic_cast<TVariable*>(First) || dynamic_cast<TExtVar*>(First))
            ErrMsg(etGeneral, "An external value cannot be the value passed to another: " + Hint);
    }
    AddElem(E.release());
}

// SET := "SET" name "=" value
void LocalVarDefinition()
{
    const std::string Name = ExpectIdent();
    Expect(lxEqual, "=");
    if (!LocalVarList) ErrMsg(etGeneral, "ReParser::LocalVariable: no parse in progress");
    int I = LocalVarIndex(Name);
    if (I < 0) {
        auto V = new TLocalVar;
        V->Name = Name;
        I = LocalVarList->Add(V);
    }
    auto D = std::make_unique<TLocalVarDef>();
    D->LocalVar = (*LocalVarList)[I];
    D->FormulaParam.reset(IkParser::Expr(PrgBlockCur));
    D->Formula = D->FormulaParam->Element();
    if (!D->Formula) ErrMsg(etGeneral, "ReParser::LocalVariable: P.PrgList.Items[0] is not TVariable");
    AddElem(D.release());
}

// $ := "$" name
void LocalVar()
{
    const std::string Name = ExpectIdent();
    const int I = LocalVarIndex(Name);
    if (I < 0) ErrMsg(etNoSuchVar, Name);
    auto E = new TLocalVarInstance;
    E->LocalVar = (*LocalVarList)[I];
    AddElem(E);
}

// EVAL := "EVAL" [ "'" pattern "'" ] "{" expression "}"
void Eval()
{
    static const SetOfChar Stop = SetOfChar().set('}');
    auto E = std::make_unique<TEval>();
    if (TNumberFormat F; ReadPattern(F)) E->Format = std::make_unique<TNumberFormat>(F);
    Expect(lxLBrace, "'{'");
    E->Calc = ReportCalc;
    // Nested in an expression being evaluated, the text is that expression's
    // and lives while this element does: a copy at every level of a deep
    // nest would cost the square of the text's length.
    if (ReportCalc && ReportCalc->ScanningOperand())
        E->BorrowExpression(UnparsedTextBalanced(Stop));
    else
        E->SetExpression(std::string(UnparsedTextBalanced(Stop)));
    E->Parent = PrgBlockCur;
    Expect(lxRBrace, "'}'");
    AddElem(E.release());
}

} // namespace quillet
