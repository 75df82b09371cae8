// Page layout and pagination: the page element (paper size, orientation,
// margins, header and footer), the explicit page break and the page number.
// Executing a page element opens a page; page breaks re-run the current one.
#pragma once

#include <string>
#include <vector>

#include "canvas.h"
#include "host.h"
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
    // Kept by the report's first page element for the passes of a report that
    // prints its page count: the host's answers to the external values the
    // first pass asked for, in order, and the next one a later pass is given
    // again, so that a host that answers a sequence sees the report ask once.
    std::vector<THostAnswer> PassAnswers;
    bool RecordingPass = false;
    bool ReplayingPass = false;
    size_t NextPassAnswer = 0;
    // The last page the host has been told of: a later pass tells only the
    // pages beyond it, so that the host hears of every page once, in order.
    int LastPageTold = 0;
    // The most pages a run may open: a script that loops without end stops
    // with a message instead of filling the memory. Passed on as PageCount is.
    int MaxPages = 1000000;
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

// The program's first page element, which the layout puts in front of the
// program when the script has none; nullptr before the layout has begun.
TPage* FirstPageElem();
// Whether the program prints the page count anywhere, so that its layout may
// take more than one pass.
bool PrintsPageCount(const TBlock* Block);
// Tells the host that page PageNo is laid out, unless an earlier layout pass
// has told it already.
void TellPageLaidOut(TReportHost* Host, int PageNo);

} // namespace quillet
