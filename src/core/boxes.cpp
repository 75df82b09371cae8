// The box element and the \Box command. A box narrows TextArea to its own
// width less its border, runs its content there and frames it; content that a
// page break would cut is withdrawn and laid out again at the top of the next
// page.
#include "boxes.h"

#include <memory>

#include "diagnostics.h"
#include "handlers.h"
#include "pages.h"
#include "parser.h"
#include "scanner.h"

namespace quillet {

bool TBox::Exec()
{
    const int E = MovePx(CurPos.X, Width);
    const TTextArea SavedArea = TextArea;
    const int SavedLineBottom = LineBottom;
    const TPage* StartPage = CurPage;
    const int StartPageNo = CurPage ? CurPage->PageNo : 0;

    LineBottom = CurPos.Y;
    // A box that would reach the page body's right edge keeps the enclosing
    // area's right edge instead.
    if (!CurPage || CurPage->RightPx > E) TextArea.Right = E;
    const int BoxLeft = CurPos.X;
    int BoxTop = CurPos.Y;
    const int BoxRight = MovePx(TextArea.Right, -static_cast<long long>(Border));
    // The content is inset by the border and the padding; the position
    // itself stays put, and text output pulls it into the area, where a word
    // too wide for the box breaks.
    const long long Inset = static_cast<long long>(Border) + Pad;
    TextArea.Right = MovePx(BoxRight, -static_cast<long long>(Pad));
    TextArea.Left = MovePx(BoxLeft, Inset);
    TextArea.Top = MovePx(BoxTop, Inset);
    TextArea.BreakWords = true;

    const bool Result = RunKeptTogether(this, [this] { return TBlock::Exec(); }, [&] {
        // Once more at the top of the fresh page; a box taller than a page
        // then breaks where it must.
        BoxTop = CurPos.Y;
        TextArea.Left = MovePx(BoxLeft, Inset);
        TextArea.Right = MovePx(BoxRight, -static_cast<long long>(Pad));
        TextArea.Top = MovePx(BoxTop, Inset);
        TextArea.BreakWords = true;
    });
    // Ends the content's last line, so that re-aligning the next one never
    // reaches into the box.
    ImgList->Add<TIENewLine>();

    // The next element starts on the right bar. A page break inside the
    // content leaves TextArea at the page body's edges: BoxRight is where the
    // box ends whatever happened inside.
    CurPos.X = BoxRight;
    CurPos.Y = BoxTop;
    // The frame's bottom bar lies the padding below the content.
    const int Bottom = MovePx(LineBottom, Pad);
    LineBottom = MovePx(Bottom, Border);
    // The line's earlier bottom counts only while it is on the same page.
    const bool SamePage = CurPage == StartPage && (!CurPage || CurPage->PageNo == StartPageNo);
    if (SamePage && SavedLineBottom > LineBottom) LineBottom = SavedLineBottom;
    // Appended after the content, so it is drawn over it.
    if (Framed && Border > 0) ImgList->Add<TIEFrame>(BoxLeft, BoxTop, BoxRight, Bottom, Border);
    TextArea = SavedArea;
    return Result;
}

// border := [ "border" [ ["="] number ] ]
void ParseBorder(int& Border)
{
    PreGet1();
    if (CurSy.Code != lxIdent) return;
    std::string Word = CurSy.Text;
    if (tolower(Word) != "border") return;
    Get1();
    Border = 1;
    const bool Equal = TestNext(lxEqual);
    PreGet1();
    if (CurSy.Code == lxNumber) {
        Get1();
        // Held to the bound of every coordinate, so that drawing a bar (its
        // position plus its thickness) stays within an int.
        Border = MovePx(0, CurSy.Number);
    } else if (Equal) {
        ErrMsg(etExpectedNumber, "");
    }
}

// frame := { border | "pad" ["="] millimetres }
void ParseFrame(int& Border, int& Pad)
{
    for (;;) {
        PreGet1();
        if (CurSy.Code != lxIdent) return;
        std::string Word = CurSy.Text;
        tolower(Word);
        if (Word == "border") {
            ParseBorder(Border);
        } else if (Word == "pad") {
            Get1();
            TestNext(lxEqual);
            Pad = MmToPxX(ExpectMillimetres());
        } else {
            return;
        }
    }
}

// Box := "Box" [ "width" ["="] ] number frame "{" content "}"
void Box()
{
    auto B = std::make_unique<TBox>();
    PreGet1();
    if (CurSy.Code == lxIdent) {
        std::string Word = CurSy.Text;
        if (tolower(Word) != "width") ErrMsg(etExpected, "\"WIDTH\"");
        Get1();
        TestNext(lxEqual);
    }
    B->Width = MmToPxX(ExpectNumber());
    ParseFrame(B->Border, B->Pad);
    AddBlockAndParse(B.release(), true, true);
}

} // namespace quillet
