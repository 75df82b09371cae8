// Running text and the blocks that shape it: the text element with its word
// wrap and page overflow, the line break, the alignment blocks that shift
// finished lines, the keep-together block and the plain grouping block.
#pragma once

#include <string>

#include "prgelems.h"

namespace quillet {

// Prints Text with word wrap. Blanks, CR and LF separate words; a text of
// exactly one blank prints one blank.
class TText : public TPrgElem {
public:
    std::string Text;
    TText();
    bool Exec() override;
    const char* ClassName() const override;
};

class TNewLine : public TPrgElem {
public:
    bool Exec() override;
    const char* ClassName() const override;
};

enum TTextAlignment { taLeft, taCenter, taRight, taNone };

// Runs its children, then shifts each output line they produced to the
// centre or the right of TextArea. An exception of a child ends the block
// quietly, without alignment.
class TAlignedText : public TBlock {
public:
    TTextAlignment Alignment = taLeft;
    TAlignedText();
    bool Exec() override;
    const char* ClassName() const override;
};

// Keep-together: a group that a page break would cut is run again at the top
// of the next page.
class TPENoBreakSeries : public TBlock, public TKeepTogether {
public:
    TKeepTogether* AsKeepTogether() override { return this; }
    bool Exec() override;
    const char* ClassName() const override;
};

// Runs every child in order and ignores their results.
class TTitle : public TBlock {
public:
    bool Exec() override;
    const char* ClassName() const override;
};

// The date of today in the locale's short format. When the
// environment sets SOURCE_DATE_EPOCH (seconds since 1970-01-01 UTC), that
// moment is used instead, read in UTC, so that runs can be reproduced.
std::string ShortDateText();

} // namespace quillet
