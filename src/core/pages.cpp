// Page setup and pagination: the page element opens a page (number, marker,
// body area, header and footer); the page break re-runs the current one. The
// handlers read the page commands, whose lengths become pixels right away.
#include "pages.h"

#include <climits>
#include <cmath>
#include <utility>

#include "diagnostics.h"
#include "handlers.h"
#include "parser.h"
#include "scanner.h"

namespace quillet {

namespace {

constexpr int A4WidthMm = 210;
constexpr int A4HeightMm = 297;
constexpr int DefaultMarginMm = 20;

// Rounded third of a whole number of pixels.
int Third(int Px)
{
    return static_cast<int>(std::llrint(static_cast<long double>(Px) / 3));
}

// The page whose block is being parsed, or an etNotAllowed error naming What.
TPage* PageBlock(const char* What)
{
    auto* P = dynamic_cast<TPage*>(PrgBlockCur);
    if (!P) ErrMsg(etNotAllowed, What);
    return P;
}

} // namespace

TPage::TPage()
{
    KindName = "TPage";
    PageWidth = MmToPxX(A4WidthMm);
    PageHeight = MmToPxY(A4HeightMm);
    SetDefaultMargins();
}

void TPage::SetDefaultMargins()
{
    LeftPx = MmToPxX(DefaultMarginMm);
    RightPx = PageWidth - MmToPxX(DefaultMarginMm);
    TopPx = MmToPxY(DefaultMarginMm);
    BottomPx = PageHeight - MmToPxY(DefaultMarginMm);
}

void TPage::SetOrientation(TPrinterOrientation Value)
{
    Orientation = Value;
    if (SizeSet) return;
    std::swap(PageWidth, PageHeight);
    SetDefaultMargins();
}

bool TPage::Exec()
{
    // A page element that re-runs itself for a break simply counts on; a
    // second page element continues the numbering of the first.
    PageNo = CurPage ? CurPage->PageNo + 1 : 1;
    if (CurPage && CurPage != this) {
        PageCount = CurPage->PageCount;
        PageCountAsked = CurPage->PageCountAsked;
        MaxPages = CurPage->MaxPages;
    }
    if (PageNo > MaxPages) {
        --PageNo;
        throw Exception(DlgLang == 1 ? "Отчёт превысил предел в " + std::to_string(MaxPages) + " страниц; выполнение остановлено"
                                     : "The report went past its limit of " + std::to_string(MaxPages) +
                                           " pages; the run was stopped");
    }
    // Opening a page finishes the one before it.
    if (PageNo > 1) TellPageLaidOut(RepComponent, PageNo - 1);
    CurPage = this;
    ImgList->Add<TIENewPage>(PageNo, Orientation, PageWidth, PageHeight);
    HandOnFinalPages();
    TextArea = {LeftPx, RightPx, TopPx, BottomPx};
    CurPos = {LeftPx, TopPx};
    LineBottom = TopPx;
    if (Printer) {
        Printer->SetOrientation(Orientation);
        Printer->SetPaperSize(PageWidth, PageHeight);
    }

    struct TOpening {
        bool& Flag;
        bool Was;
        explicit TOpening(bool& F) : Flag(F), Was(F) { Flag = true; }
        ~TOpening() { Flag = Was; }
    } Opening(FOpening);
    TBlock::Exec();
    FEmptyBodyTo = ImgList->Count();
    return true;
}

bool TPage::BodyHoldsOutput()
{
    // Only a withdrawal shortens the list, and it opens the page again.
    if (FEmptyBodyTo > ImgList->Count()) FEmptyBodyTo = ImgList->Count();
    // The scan resumes where the last one stopped: a body that stays empty
    // through many groups is looked at once.
    for (; FEmptyBodyTo < ImgList->Count(); ++FEmptyBodyTo) {
        const TImgElem* E = (*ImgList)[FEmptyBodyTo];
        const TElemKind K = E->Kind();
        if (K != TElemKind::NewLine && K != TElemKind::NewPage && K != TElemKind::Font && K != TElemKind::FontStep)
            return true;
    }
    return false;
}

bool TPageBorders::Exec()
{
    const TPoint SavedPos = CurPos;
    const int SavedLineBottom = LineBottom;
    const int SavedTop = TextArea.Top;
    const int SavedBottom = TextArea.Bottom;

    CurPos = {TextArea.Left, StartY};
    LineBottom = StartY;
    // A header or footer may overlap the body or run off the sheet, but it
    // never breaks the page.
    TextArea.Bottom = INT_MAX;
    TextArea.Top = 0;

    const bool Result = TBlock::Exec();
    ImgList->Add<TIENewLine>();

    CurPos = SavedPos;
    TextArea.Bottom = SavedBottom;
    TextArea.Top = SavedTop;
    LineBottom = SavedLineBottom;
    return Result;
}

bool TPageTop::Exec()
{
    if (CurPage) StartY = CurPage->TopPx - Third(CurPage->TopPx);
    return TPageBorders::Exec();
}

bool TPageBottom::Exec()
{
    if (CurPage) StartY = CurPage->BottomPx + Third(CurPage->PageHeight - CurPage->BottomPx);
    return TPageBorders::Exec();
}

bool TNewPage::Exec()
{
    DoNewPage();
    return true;
}

bool TPageNum::Exec()
{
    bool More = false;
    GetData(More, Text);
    return TText::Exec();
}

void TPageNum::GetData(bool& MoreValues, std::string& Value)
{
    MoreValues = false;
    Value = std::to_string(CurPage ? CurPage->PageNo : 1);
}

bool TPageCount::Exec()
{
    bool More = false;
    GetData(More, Text);
    return TText::Exec();
}

void TPageCount::GetData(bool& MoreValues, std::string& Value)
{
    MoreValues = false;
    Value.clear();
    if (!CurPage) return;
    CurPage->PageCountAsked = true;
    if (CurPage->PageCount > 0) Value = std::to_string(CurPage->PageCount);
}

// Page := "Page" "{" { command } "}"
void Page()
{
    if (auto* Cur = dynamic_cast<TPage*>(PrgBlockCur); Cur && Cur->Parent) ErrMsg(etNotAllowed, "\"PAGE\"");
    AddBlockAndParse(new TPage, false, true);
}

// Orientation := "Orientation" ident
void Orientation()
{
    TPage* P = PageBlock("\"ORIENTATION\"");
    Get1();
    if (CurSy.Code != lxIdent) ErrMsg(etExpectedIdent, "");
    std::string Word = CurSy.Text;
    tolower(Word);
    if (Word == "landscape")
        P->SetOrientation(poLandscape);
    else if (Word != "portrait")
        ShowWarningSync("PORTRAIT (default) orientation will be used");
}

// PSize := "PSize" height width     (whole millimetres)
void PSize()
{
    TPage* P = PageBlock("\"PSIZE\"");
    P->PageHeight = MmToPxX(ExpectNumber());
    P->PageWidth = MmToPxY(ExpectNumber());
    P->SizeSet = true;
}

// TMargin := "TMargin" ["="] number     (and BMargin, LMargin, RMargin)
void TMargin()
{
    TPage* P = PageBlock("\"TMARGIN\"");
    P->TopPx = MmToPxY(ExpectOptEqualNumber());
}

void BMargin()
{
    TPage* P = PageBlock("\"BMARGIN\"");
    P->BottomPx = P->PageHeight - MmToPxY(ExpectOptEqualNumber());
}

void LMargin()
{
    TPage* P = PageBlock("\"LMARGIN\"");
    P->LeftPx = MmToPxX(ExpectOptEqualNumber());
}

void RMargin()
{
    // The misspelt name is the one users have always been shown.
    TPage* P = PageBlock("\"RAMRGIN\"");
    P->RightPx = P->PageWidth - MmToPxX(ExpectOptEqualNumber());
}

// PageTop := "PageTop" "{" block "}"
void PageTop()
{
    PageBlock("\"PAGETOP\"");
    AddBlockAndParse(new TPageTop, true, true);
}

// PageBottom := ("PageBottom" | "PageBot") "{" block "}"
void PageBottom()
{
    PageBlock("\"PAGEBOTTOM\"");
    AddBlockAndParse(new TPageBottom, true, true);
}

void NewPage()
{
    AddElem(new TNewPage);
}

void PageNum()
{
    AddElem(new TPageNum);
}

void PageCount()
{
    AddElem(new TPageCount);
}

TPage* FirstPageElem()
{
    for (int i = 0; PrgList && i < PrgList->Items.Count() && i < 2; ++i)
        if (auto* P = dynamic_cast<TPage*>(PrgList->Items[i])) return P;
    return nullptr;
}

void TellPageLaidOut(TReportHost* Host, int PageNo)
{
    TPage* First = FirstPageElem();
    if (!Host || (First && PageNo <= First->LastPageTold)) return;
    if (First) First->LastPageTold = PageNo;
    Host->PageLaidOut(PageNo);
}

bool PrintsPageCount(const TBlock* Block)
{
    for (int i = 0; Block && i < Block->Items.Count(); ++i) {
        const TPrgElem* E = Block->Items[i];
        if (dynamic_cast<const TPageCount*>(E) || PrintsPageCount(dynamic_cast<const TBlock*>(E))) return true;
    }
    return false;
}

} // namespace quillet
