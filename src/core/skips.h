// The skips: moves of the write position that print nothing. A fixed skip is
// a tab stop measured from the page's left margin, the other two move the
// position by a distance to the right or downwards.
#pragma once

#include "prgelems.h"

namespace quillet {

// A distance in device pixels; the parser only makes the three kinds below.
class TSkip : public TPrgElem {
public:
    int Amount = 0;
    const char* ClassName() const override { return "TSkip"; }
};

// \Skip: CurPos.X goes to the page's left margin plus Amount, also inside a
// box or a table cell, whose area the next text pulls the position back into.
class TFixedSkip : public TSkip {
public:
    const char* ClassName() const override { return "TFixedSkip"; }
    bool Exec() override;
};

// \HSkip: Amount to the right; past the wrap limit the next word wraps.
class THSkip : public TSkip {
public:
    const char* ClassName() const override { return "THSkip"; }
    bool Exec() override;
};

// \VSkip: Amount down; below the body the next line opens a new page.
class TVSkip : public TSkip {
public:
    const char* ClassName() const override { return "TVSkip"; }
    bool Exec() override;
};

} // namespace quillet
