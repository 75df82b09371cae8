// Boxes: fixed-width regions of the page into which their content flows as
// into a narrower page, optionally framed, kept together on one page. Table
// cells are boxes too; the border clause is shared with tables.
#pragma once

#include "prgelems.h"

// A group that is laid out again at the top of a fresh page when a page break
// would cut it (boxes, table cells, table rows). Retrying is set while the
// group runs its content the second time.
class TKeepTogether {
public:
    bool Retrying = false;

protected:
    ~TKeepTogether() = default;
    // Whether a group that began at StartY may be withdrawn and run again:
    // not when it began at the top of the page's body (the fresh page would
    // give it no more room, only leave this page empty), and not inside two
    // enclosing groups that are already running again (each level would
    // double the work of all the levels inside it).
    bool MayRetry(const TPrgElem* Self, int StartY) const;
    // Runs Content with Retrying set.
    template <class F>
    bool RunAgain(F Content)
    {
        struct TFlag {
            bool& B;
            bool Was;
            explicit TFlag(bool& AB) : B(AB), Was(AB) { B = true; }
            ~TFlag() { B = Was; }
        } Flag(Retrying);
        return Content();
    }
};

// Laid out at the write position; afterwards the position stands at the
// box's top right (on its right bar), so boxes in a row stand side by side
// and share their bars, and the line's bottom is below the lowest of them.
class TBox : public TBlock, public TKeepTogether {
public:
    bool Framed = true; // table cells draw no frame of their own
    int Width = 0;      // outer width, device pixels
    int Border = 0;     // frame thickness and content inset, device pixels

    TBox() { KindName = "TBox"; }
    const char* ClassName() const override { return "TBox"; }
    bool Exec() override;
};

// border := [ "border" [ ["="] number ] ]
// Leaves Border alone without the word; the word alone means 1 pixel.
void ParseBorder(int& Border);
