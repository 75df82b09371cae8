// Tables: a block of fixed column widths whose rows place their cells side by
// side as boxes, take the height of their tallest cell and draw the rules. A
// row that a page break would cut moves whole to the next page, under the
// table's header printed again.
#pragma once

#include <vector>

#include "boxes.h"
#include "prgelems.h"

namespace quillet {

class TPETH;
class TPETD;

// Its Items are the rows and whatever else the script wrote inside it.
class TPETable : public TBlock {
public:
    bool FirstRow = true;        // the next row to finish draws the rule over its top
    int Border = 1;              // thickness of every rule and inset of the cells
    int Pad = 0;                 // the cells' padding inside the rules, device pixels
    std::vector<int> ColWidths;  // device pixels, in script order
    TPETH* Header = nullptr;     // owned

    TPETable() { KindName = "TPETable"; }
    ~TPETable() override;
    const char* ClassName() const override { return "TPETable"; }
    bool Exec() override;
    // The rule thickness plus every column width: the header's wrap width.
    int TotalWidth() const;
    // Makes H the header. A replaced one may still be being parsed (a \TH
    // inside a \TH), so it is kept until the table goes.
    void SetHeader(TPETH* H);
    // Takes H back after its parse failed; the caller destroys it.
    void DropHeader(TPETH* H);

private:
    TListX<TPETH> FReplaced;
};

// The header: printed above the first row and again above every row that
// moved to a new page. Not in any block's Items; its Parent is the table.
class TPETH : public TBlock {
public:
    TPETable* Table = nullptr;

    TPETH() { KindName = "TPETH"; }
    const char* ClassName() const override { return "TPETH"; }
    // On a line of its own.
    bool Exec() override;
    // True while it runs: a header row that moves to a new page does not
    // print the header (itself) above itself once more.
    bool IsRunning() const { return FRunning; }

private:
    bool FRunning = false;
};

class TPETR : public TBlock, public TKeepTogether {
public:
    TKeepTogether* AsKeepTogether() override { return this; }
    TPETable* Table = nullptr;

    TPETR() { KindName = "TPETR"; }
    const char* ClassName() const override { return "TPETR"; }
    bool Exec() override;
    // Runs the row's content, fitting the cells that stand directly in it to
    // the columns in order; other elements, and cells beyond the last column,
    // run as they are.
    virtual bool ExecTDs();

private:
    // For each item, the cell it is or nullptr; found on the first run, as
    // the items are fixed once parsed and a report runs a row per record.
    std::vector<TPETD*> FCells;
};

// A cell: a box that the row gives its column's width and the table's
// border, without a frame (the row draws the rules).
class TPETD : public TBox {
public:
    TPETable* Table = nullptr;

    TPETD() { KindName = "TPETD"; }
    const char* ClassName() const override { return "TPETD"; }
};

} // namespace quillet
