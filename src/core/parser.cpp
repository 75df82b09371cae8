// The parser driver: one pass over the script, handing every command lexeme
// to its handler through FCmd and every text run to Text. Handlers read their
// own parameters; the driver knows no command's syntax.
#include "parser.h"

#include <cmath>

#include "commands.h"
#include "diagnostics.h"
#include "handlers.h"
#include "imgelems.h"
#include "queries.h"
#include "scanner.h"
#include "values.h"
#include "variables.h"

namespace quillet {

TBlock* PrgList = nullptr;
TBlock* PrgBlockCur = nullptr;
TListX<TQueryA>* QueryList = nullptr;
TListX<TLocalVar>* LocalVarList = nullptr;
TReportHost* RepComponent = nullptr;

namespace {

// Braces (with the handlers between them) nest by recursion; the count keeps
// a hostile script from exhausting the stack.
int BlockDepth = 0;

// The program and the lists live until the next parse or the end of the
// process.
struct TParserState {
    ~TParserState()
    {
        delete PrgList;
        PrgList = PrgBlockCur = nullptr;
        delete QueryList;
        QueryList = nullptr;
        delete LocalVarList;
        LocalVarList = nullptr;
    }
} ParserState;

// Runs the handler of the command lexeme in CurSy.
void Dispatch()
{
    const TCmd& Cmd = FCmd[CurSy.Code - 1];
    if (!Cmd.Proc) ErrMsg(etGeneral, std::string("\\") + Cmd.Name + " is not yet supported");
    Cmd.Proc();
}

bool IsCommand(int Code)
{
    return Code >= 1 && Code <= CmdCount;
}

} // namespace

TNestingGuard::TNestingGuard()
{
    if (++BlockDepth > MaxBlockDepth) {
        --BlockDepth;
        const std::string Limit = std::to_string(MaxBlockDepth);
        ErrMsg(etGeneral, DlgLang == 1
                              ? "Блоки вложены слишком глубоко: более " + Limit + " уровней"
                              : "Blocks are nested too deeply: more than " + Limit + " levels");
    }
}

TNestingGuard::~TNestingGuard()
{
    --BlockDepth;
}

void SetPrgBlockCur(TBlock* Block)
{
    PrgBlockCur = Block;
}

// script := { command | text }
void IkParse(const char* Src, TReportHost* Report)
{
    RepComponent = Report;
    try {
        ScanInit(Src);
        delete PrgList;
        PrgList = new TBlock;
        PrgBlockCur = PrgList;
        delete QueryList;
        QueryList = new TListX<TQueryA>;
        delete LocalVarList;
        LocalVarList = new TListX<TLocalVar>;
        BlockDepth = 0;
        do {
            Get();
            if (IsCommand(CurSy.Code))
                Dispatch();
            else if (CurSy.Code == lxText)
                Text();
            // Anything else (a stray "}") is ignored.
        } while (CurSy.Code != lxEnd);
    } catch (const std::exception& E) {
        // The tree built up to the error stays for the run.
        ShowMessageSync(E.what());
    }
    PrgBlockCur = PrgList;
    if (ThreadExcepted) throw TThreadException();
}

// block := "{" { command | text } "}"
void ParseBlock(TBlock* Block, bool TextAllowed, bool KeepText)
{
    TNestingGuard Guard;
    struct TRestore {
        TBlock* Saved = PrgBlockCur;
        ~TRestore() { PrgBlockCur = Saved; }
    } Restore;
    if (Block) PrgBlockCur = Block;

    Get1();
    if (CurSy.Code != lxLBrace) ErrMsg(etExpected, "\"{\"");
    do {
        Get();
        if (IsCommand(CurSy.Code)) {
            Dispatch();
            // Whatever the handler read last (even a "}" or the end) does not
            // end this block.
            CurSy.Code = 0;
        } else if (CurSy.Code == lxText) {
            if (!TextAllowed) ErrMsg(etTextNotAllowed, "");
            if (KeepText) Text();
        }
    } while (CurSy.Code != lxEnd && CurSy.Code != lxRBrace);
    if (CurSy.Code != lxRBrace) ErrMsg(etExpected, "\"}\"");
}

// Rem := "Rem" "{" raw-text "}"
void Remark()
{
    SetOfChar Stop;
    Stop.set(static_cast<unsigned char>('}'));
    GetUnparsedTextGeneral(Stop);
    Get1();
}

// Next := "Next" | "."
void Empty() {}

void AddElem(TPrgElem* Elem)
{
    PrgBlockCur->Add(Elem);
}

void AddBlockAndParse(TBlock* Block, bool TextAllowed, bool KeepText)
{
    TBlock* Outer = PrgBlockCur;
    Outer->Add(Block);
    try {
        ParseBlock(Block, TextAllowed, KeepText);
    } catch (...) {
        Outer->Remove(Block);
        delete Block;
        throw;
    }
}

bool TestNext(int Code)
{
    PreGet1();
    if (CurSy.Code != Code) return false;
    Get1();
    return true;
}

bool TestQuoted(std::string& Text, int& Start)
{
    if (PeekLexeme() != lxQuote) return false;
    Get1();
    Start = ScanPos;
    while (ScanText[ScanPos] && ScanText[ScanPos] != '\'') ++ScanPos;
    if (!ScanText[ScanPos]) ErrMsg(etExpected, "\"'\"");
    Text.assign(ScanText + Start, static_cast<size_t>(ScanPos - Start));
    ++ScanPos;
    return true;
}

int ExpectNumber()
{
    Get1();
    if (CurSy.Code != lxNumber) ErrMsg(etExpectedNumber, "");
    return CurSy.Number;
}

int ExpectOptEqualNumber()
{
    TestNext(lxEqual);
    return ExpectNumber();
}

long double ExpectMillimetres()
{
    long double Mm = ExpectNumber();
    // "1 .5" is a number and a dot, as everywhere else in the language.
    if (ScanText[ScanPos] != '.' || !IsDigit(ScanText[ScanPos + 1])) return Mm;
    ++ScanPos;
    long double Scale = 1;
    for (; IsDigit(ScanText[ScanPos]); ++ScanPos) {
        Scale /= 10;
        Mm += (ScanText[ScanPos] - '0') * Scale;
    }
    return Mm;
}

std::string ExpectIdent()
{
    Get1();
    if (CurSy.Code != lxIdent) ErrMsg(etExpectedIdent, "");
    return CurSy.Text;
}

void Expect(int Code, const std::string& What)
{
    Get1();
    if (CurSy.Code != Code) ErrMsg(etExpected, What);
}

namespace {

// Kilometres of paper are no report; the bound keeps the sums and differences
// of page geometry within an int.
constexpr long double MaxPx = 1e9L;

int MmToPx(long double PerMm, long double Mm)
{
    const long double Px = PerMm * Mm;
    if (!(Px > -MaxPx)) return static_cast<int>(-MaxPx);
    if (!(Px < MaxPx)) return static_cast<int>(MaxPx);
    return static_cast<int>(std::llrint(Px));
}

} // namespace

int MmToPxX(long double Mm)
{
    return MmToPx(PxPerMm.X, Mm);
}

int MmToPxY(long double Mm)
{
    return MmToPx(PxPerMm.Y, Mm);
}

} // namespace quillet
