// The skip commands and their elements. Each command takes one whole number
// of millimetres, converted once when the script is read.
#include "skips.h"

#include <memory>

#include "diagnostics.h"
#include "handlers.h"
#include "pages.h"
#include "parser.h"
#include "scanner.h"

namespace quillet {

bool TFixedSkip::Exec()
{
    // Measured from the page margin, not from TextArea.Left: a tab inside a
    // box lines up with tabs outside it.
    CurPos.X = MovePx(CurPage ? CurPage->LeftPx : TextArea.Left, Amount);
    return true;
}

bool THSkip::Exec()
{
    CurPos.X = MovePx(CurPos.X, Amount);
    return true;
}

bool TVSkip::Exec()
{
    CurPos.Y = MovePx(CurPos.Y, Amount);
    return true;
}

namespace {

// skip := number
// A number lexeme has no sign, so a skip never goes backwards. Both
// directions use the horizontal factor: it equals the vertical one.
void ParseSkipAmount(std::unique_ptr<TSkip> Skip)
{
    Skip->Amount = MmToPxX(ExpectNumber());
    AddElem(Skip.release());
}

} // namespace

// Skip := "Skip" skip
void FixedSkip()
{
    ParseSkipAmount(std::make_unique<TFixedSkip>());
}

// HSkip := "HSkip" skip
void HSkip()
{
    ParseSkipAmount(std::make_unique<THSkip>());
}

// VSkip := "VSkip" skip
void Vskip()
{
    ParseSkipAmount(std::make_unique<TVSkip>());
}

} // namespace quillet
