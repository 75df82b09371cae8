// The parser driver: turns a script into the program tree PrgList by
// dispatching every command lexeme through FCmd to its handler, and the small
// vocabulary that handlers share to read their parameters and blocks.
#pragma once

#include <string>

#include "genutils.h"
#include "host.h"
#include "prgelems.h"

namespace quillet {

class TLocalVar;

// A query declared by the script (queries.h).
class TQueryA;

// The root of the last parsed program; nullptr before the first parse.
extern TBlock* PrgList;
// The block that receives the elements handlers create.
extern TBlock* PrgBlockCur;
// The queries and local variables of the last parsed script.
extern TListX<TQueryA>* QueryList;
extern TListX<TLocalVar>* LocalVarList;
// The host of the parse; handlers hand it to the elements that call back.
extern TReportHost* RepComponent;

// How deep braces (and the handlers that parse them) may nest.
constexpr int MaxBlockDepth = 200;

// Parses the NUL-terminated UTF-8 script Src into a new PrgList.
// A script error is shown through ShowMessageSync and leaves the tree built
// up to it; throws TThreadException when the run has been cancelled.
void IkParse(const char* Src, TReportHost* Report);
// Parses "{", the block's content and "}" into Block (into the current block
// when Block is nullptr). Text is an error unless TextAllowed; it becomes a
// TText only with KeepText.
void ParseBlock(TBlock* Block, bool TextAllowed, bool KeepText);
void SetPrgBlockCur(TBlock* Block);

// --- The handlers' vocabulary ---

// Adds Elem to the current block.
void AddElem(TPrgElem* Elem);
// Adds Block to the current block and parses its braces into it; on an error
// takes it out again, destroys it and passes the error on.
void AddBlockAndParse(TBlock* Block, bool TextAllowed, bool KeepText);
// Peeks at the next parameter lexeme and consumes it when its code is Code.
bool TestNext(int Code);
// When a quote is the next parameter lexeme, reads "'" text "'" (the text up
// to the next quote, which must come) into Text with Start the script offset
// of its first character, and returns true; false, reading nothing, else.
bool TestQuoted(std::string& Text, int& Start);
// Reads a number, else "Number expected"; returns its value.
int ExpectNumber();
// An optional "=" and then a number (margins, sizes).
int ExpectOptEqualNumber();
// A number of millimetres, with decimals written straight after its digits
// ("1.5"), else "Number expected".
long double ExpectMillimetres();
// Reads an identifier, else "Identifier expected"; returns its text.
std::string ExpectIdent();
// Reads the next parameter lexeme, which must have Code, else etExpected with
// What (e.g. "\"{\"").
void Expect(int Code, const std::string& What);
// Whole millimetres to device pixels along X or Y (rounded, halves to even).
int MmToPxX(long double Mm);
int MmToPxY(long double Mm);

// Counts one level of nesting for the life of the object; past MaxBlockDepth
// it stops the parse with a script error. ParseBlock holds one; any handler
// that recurses without a block may hold one too.
class TNestingGuard {
public:
    TNestingGuard();
    ~TNestingGuard();
    TNestingGuard(const TNestingGuard&) = delete;
    TNestingGuard& operator=(const TNestingGuard&) = delete;
};

} // namespace quillet
