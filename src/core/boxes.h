// Boxes: fixed-width regions of the page into which their content flows as
// into a narrower page, optionally framed, kept together on one page. Table
// cells are boxes too; the border clause is shared with tables.
#pragma once

#include "prgelems.h"

namespace quillet {

// Laid out at the write position; afterwards the position stands at the
// box's top right (on its right bar), so boxes in a row stand side by side
// and share their bars, and the line's bottom is below the lowest of them.
class TBox : public TBlock, public TKeepTogether {
public:
    TKeepTogether* AsKeepTogether() override { return this; }
    bool Framed = true; // table cells draw no frame of their own
    int Width = 0;      // outer width, device pixels
    int Border = 0;     // frame thickness and content inset, device pixels
    int Pad = 0;        // space between the frame and the content, device pixels

    TBox() { KindName = "TBox"; }
    const char* ClassName() const override { return "TBox"; }
    bool Exec() override;
};

// border := [ "border" [ ["="] number ] ]
// Leaves Border alone without the word; the word alone means 1 pixel.
void ParseBorder(int& Border);
// frame := { border | "pad" ["="] millimetres }
// The border clause and the padding, in either order; each is left alone
// when its word is missing.
void ParseFrame(int& Border, int& Pad);

} // namespace quillet
