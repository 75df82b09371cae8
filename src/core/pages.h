// Page layout and pagination: the page element (paper size, orientation,
// margins, header and footer), the explicit page break and the page number.
// Executing a page element opens a page; page breaks re-run the current one.
#pragma once

#include <string>

#include "canvas.h"
#include "prgelems.h"
#include "variables.h"

namespace quillet {

// One page layout. The edge fields are absolute coordinates on the sheet in
// device pixels, fixed when the script is parsed. Its children are its page
// top and page bottom blocks and the other commands of its block.
class TPage : public TBlock {
public:
    TPrinterOrientation Orientation = poPortrait;
    bool SizeSet = false; // a PSize command has set the paper size
    int PageNo = 1;       // the page this element opened last
    // The number of the report's last page once a layout pass has counted
    // it, 0 before; and whether a \PageCount has asked for it in this pass.
    // Both go from page element to page element like the page number.
    int PageCount = 0;
    bool PageCountAsked = false;
    int PageWidth;
    int PageHeight;
    int LeftPx;
    int RightPx;
    int TopPx;
    int BottomPx;

    // A4 portrait with 20 mm margins at the current PxPerMm.
    TPage();
    const char* ClassName() const override { return "TPage"; }
    // Without an explicit size, swaps width and height (on every call) and
    // returns the margins to their defaults.
    void SetOrientation(TPrinterOrientation Value);
    // Opens the next page: number, page marker, body area, header and footer.
    bool Exec() override;
    // True while Exec runs the page's own children; a page break asked for
    // then is ignored (it would open this page again without end).
    bool IsOpening() const { return FOpening; }
    // Whether anything stands in the body of the page opened last: text, a
    // frame, a rule, a picture (line ends and font changes place nothing).
    bool BodyHoldsOutput();

private:
    bool FOpening = false;
    // ImgList up to this index holds nothing placed in the body of the page
    // opened last; its header and footer come before it.
    int FEmptyBodyTo = 0;
    void SetDefaultMargins();
};

// A header or footer: runs its children from StartY with the body's left and
// right edges, can never break the page, and leaves the body's state as it was.
class TPageBorders : public TBlock {
public:
    int StartY = 0;
    const char* ClassName() const override { return "TPageBorders"; }
    bool Exec() override;
};

// Begins two thirds of the way down the top margin.
class TPageTop : public TPageBorders {
public:
    TPageTop() { KindName = "TPageTop"; }
    const char* ClassName() const override { return "TPageTop"; }
    bool Exec() override;
};

// Begins one third of the way down the bottom margin.
class TPageBottom : public TPageBorders {
public:
    TPageBottom() { KindName = "TPageBottom"; }
    const char* ClassName() const override { return "TPageBottom"; }
    bool Exec() override;
};

class TNewPage : public TPrgElem {
public:
    TNewPage() { KindName = "TNewPage"; }
    const char* ClassName() const override { return "TNewPage"; }
    bool Exec() override;
};

// The number of the page it is printed on.
class TPageNum : public TVariable {
public:
    const char* ClassName() const override { return "TPageNum"; }
    bool Exec() override;
    void GetData(bool& MoreValues, std::string& Value) override;
};

// The number of the report's last page. The first layout pass does not know
// it yet and prints nothing; ExecPrgList lays a report that asks for it out
// again with the count known.
class TPageCount : public TVariable {
public:
    TPageCount() { KindName = "TPageCount"; }
    const char* ClassName() const override { return "TPageCount"; }
    bool Exec() override;
    void GetData(bool& MoreValues, std::string& Value) override;
};

} // namespace quillet
