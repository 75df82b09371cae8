// The image elements of a laid-out report and the three ways out of it: one
// page drawn on any canvas (preview, PNG), every page printed, or a selection
// of pages printed. Stored coordinates are printer pixels from the sheet's
// corner; XToPx and YToPx turn them into pixels of the canvas being drawn on.
#include "imgelems.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <span>
#include <stdexcept>
#include <typeinfo>
#include <vector>

#include "diagnostics.h"
#include "scanner.h"

namespace quillet {

TRealPair PxStretch{1.0, 1.0};
TPrnBorders PrnBorders{5, 5, 5, 5};
TCanvas* DrawCanvas = nullptr;
TImgList* ImgList = nullptr;
const char* const DocTitle = "Database Report";

namespace {

// Round half to even of the extended product, kept inside int.
int RoundToPx(long double V)
{
    long double R = std::nearbyint(V);
    if (!(R >= static_cast<long double>(INT_MIN))) return INT_MIN;
    if (R > static_cast<long double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(R);
}

bool DrawingOnPrinter()
{
    return Printer && DrawCanvas == &Printer->Canvas();
}

// Wide arguments so that a coordinate plus a line width cannot overflow.
int XToPxL(long long X)
{
    long double V = static_cast<long double>(X);
    if (DrawingOnPrinter())
        V -= static_cast<long double>(PxPerMm.X) * PrnBorders.Left;
    return RoundToPx(V * static_cast<long double>(PxStretch.X));
}

int YToPxL(long long Y)
{
    long double V = static_cast<long double>(Y);
    if (DrawingOnPrinter())
        V -= static_cast<long double>(PxPerMm.Y) * PrnBorders.Top;
    return RoundToPx(V * static_cast<long double>(PxStretch.Y));
}

bool IsFontChange(const TImgElem* E)
{
    const TElemKind K = E->Kind();
    return K == TElemKind::Font || K == TElemKind::FontStep;
}
const TIENewPage* AsNewPage(const TImgElem* E)
{
    return E->Kind() == TElemKind::NewPage ? static_cast<const TIENewPage*>(E) : nullptr;
}

// The index past the page whose marker is at I: the next marker, or the end.
int PageEnd(const TImgList& L, int I)
{
    int End = I + 1;
    while (End < L.Count() && !AsNewPage(L[End])) ++End;
    return End;
}

// Draws the elements of one page, from its marker on. Vertical rules of one
// thickness at one X that continue or overlap one another (the rules of
// consecutive table rows) are drawn as one bar where the first of them
// stands: the same pixels, a fraction of the bars in the output. A page with
// a picture is drawn element by element, since a bar drawn earlier or later
// would change what covers what.
void DrawElements(std::span<TImgElem* const> E)
{
    const int N = static_cast<int>(E.size());
    bool Picture = false;
    for (const TImgElem* Elem : E)
        if (Elem->Kind() == TElemKind::Image) Picture = true;
    struct TBar {
        int First; // the element that draws it
        int X, W, Y1, Y2;
    };
    std::vector<TBar> Bars;
    // By element: -1 drawn as it is, -2 part of an earlier bar, else the bar
    // it draws.
    std::vector<int> BarOf;
    if (!Picture) {
        BarOf.assign(static_cast<size_t>(N), -1);
        // The bar that the next rule at an X may continue, by X and thickness.
        std::vector<int> Open;
        for (int k = 0; k < N; ++k) {
            if (E[k]->Kind() != TElemKind::Line) continue;
            const auto* R = static_cast<const TIELine*>(E[k]);
            if (R->X1 != R->X2() || R->Y1 > R->Y2()) continue;
            int Into = -1;
            for (int b : Open)
                if (Bars[b].X == R->X1 && Bars[b].W == R->LineWidth()) Into = b;
            if (Into >= 0 && R->Y1 >= Bars[Into].Y1 && R->Y1 <= Bars[Into].Y2) {
                Bars[Into].Y2 = std::max(Bars[Into].Y2, R->Y2());
                BarOf[k] = -2;
                continue;
            }
            Bars.push_back({k, R->X1, R->LineWidth(), R->Y1, R->Y2()});
            BarOf[k] = static_cast<int>(Bars.size()) - 1;
            if (Into >= 0)
                std::replace(Open.begin(), Open.end(), Into, BarOf[k]);
            else
                Open.push_back(BarOf[k]);
        }
    }
    for (int k = 0; k < N; ++k) {
        const int B = Picture ? -1 : BarOf[k];
        if (B == -1)
            E[k]->Draw();
        else if (B >= 0)
            DrawLine(Bars[B].X, Bars[B].Y1, Bars[B].X, Bars[B].Y2, Bars[B].W);
    }
}

// Draws the page whose marker is at I; returns the index past it.
int DrawPageFrom(const TImgList& L, int I)
{
    const int End = PageEnd(L, I);
    std::vector<TImgElem*> E;
    E.reserve(static_cast<size_t>(End - I));
    for (int k = I; k < End; ++k) E.push_back(L[k]);
    DrawElements(E);
    return End;
}

bool PassesFilter(long long P, TPageRangeFilter Filter)
{
    switch (Filter) {
    case prfOdd: return P % 2 != 0;
    case prfEven: return P % 2 == 0;
    default: return true;
    }
}

// Range text to the pages it lists, in the order the print loop consumes
// them: ascending and each once, from page 1 (a repeated entry, "1,1,3", or
// one below the first page, "0,2", would otherwise stand in front of later
// pages and keep them from printing). A range is cut at MaxPage: pages past
// the end of the report cannot be printed, and a range such as
// 1-2000000000 must not become two billion entries.
void ParseRange(const std::string& Text, TPageRangeFilter Filter, std::vector<int>& List, int MaxPage)
{
    if (Text.empty()) return;
    // The scanner wants a NUL-terminated text that outlives the scan; give
    // the report's own scan back afterwards, also when the text is bad.
    std::string Buf(Text.c_str()); // stops at an embedded NUL, as the scanner would
    const int OldPos = ScanPos;
    const char* Old = ScanInit(Buf.c_str());
    struct TRestore {
        const char* Text;
        int Pos;
        ~TRestore() { ScanInit(Text); ScanPos = Pos; }
    } Restore{Old, OldPos};

    List.clear();
    // Each item is kept as a span of the report's pages, and the spans are
    // walked in order at the end: "1-1000000,1-1000000,..." costs no more
    // than one such item, and the list needs no sort. A page beyond the
    // report (at most one per item) is kept aside.
    std::vector<std::pair<long long, long long>> Spans;
    std::vector<int> Beyond;
    do {
        // item = number ["-" number]
        Get1();
        if (CurSy.Code != lxNumber) ErrMsg(etExpectedNumber, "");
        const long long First = CurSy.Number;
        long long Last = First;
        PreGet1();
        if (CurSy.Code == lxMinus) {
            Get1();
            Get1();
            if (CurSy.Code != lxNumber) ErrMsg(etExpectedNumber, "");
            Last = std::max(First, static_cast<long long>(CurSy.Number));
        }
        if (First > MaxPage) {
            if (PassesFilter(First, Filter)) Beyond.push_back(static_cast<int>(First));
        } else if (std::min<long long>(Last, MaxPage) >= 1) {
            Spans.push_back({std::max(First, 1LL), std::min<long long>(Last, MaxPage)});
        }
        PreGet1();
        if (CurSy.Code == lxComma) Get1();
    } while (CurSy.Code != lxEnd);
    std::sort(Spans.begin(), Spans.end());
    long long Next = 1; // the first page not yet listed
    for (const auto& [From, To] : Spans) {
        for (long long P = std::max(From, Next); P <= To; ++P)
            if (PassesFilter(P, Filter)) List.push_back(static_cast<int>(P));
        Next = std::max(Next, To + 1);
    }
    std::sort(Beyond.begin(), Beyond.end());
    Beyond.erase(std::unique(Beyond.begin(), Beyond.end()), Beyond.end());
    List.insert(List.end(), Beyond.begin(), Beyond.end());
}

// The selection a print works through.
struct TPageSelection {
    bool All;               // no range text: every page that passes the filter
    TPageRangeFilter Filter;
    std::vector<int> Pages; // sorted, each once
    size_t Next = 0;        // the entry the next printed page must match

    // The print loop's test for page P; pages come in ascending order.
    bool IsPageWanted(int P) const
    {
        return PassesFilter(P, Filter) && (All || (Next < Pages.size() && Pages[Next] == P));
    }
    bool Exhausted() const { return !All && Next >= Pages.size(); }
};

TPageSelection MakeSelection(const std::string& Range, TPageRangeFilter Filter, int MaxPage)
{
    TPageSelection S{Range.empty(), Filter, {}};
    if (!S.All) {
        ParseRange(Range, Filter, S.Pages, MaxPage);
    }
    return S;
}

} // namespace

// ---- elements -------------------------------------------------------------

void TPackedText::Set(std::string_view S)
{
    static_assert(sizeof(const char*) <= 8);
    if (S.size() <= 15) {
        std::memcpy(FBytes, S.data(), S.size());
        FBytes[15] = static_cast<unsigned char>(S.size());
        return;
    }
    if (S.size() > UINT32_MAX) throw std::length_error("text too long");
    char* P = new char[S.size()];
    std::memcpy(P, S.data(), S.size());
    const auto N = static_cast<std::uint32_t>(S.size());
    std::memcpy(FBytes, &P, sizeof P);
    std::memcpy(FBytes + 8, &N, sizeof N);
    FBytes[15] = LongMark;
}

void TPackedText::Free()
{
    if (!IsLong()) return;
    char* P;
    std::memcpy(&P, FBytes, sizeof P);
    delete[] P;
    FBytes[15] = 0; // empty, should Set fail after this
}

TIEImgStr::TIEImgStr(int AX, int AY, std::string_view S) : X(AX), Y(AY), Str(S) {}

void TIEImgStr::Draw()
{
    if (DrawCanvas) DrawCanvas->TextOut(XToPx(X), YToPx(Y), Str.String());
}

TIEFrame::TIEFrame(int L, int T, int R, int B, int W) : Left(L), Top(T), Right(R), Bottom(B), LineWidth(W)
{
}

void TIEFrame::Draw()
{
    DrawLine(Left, Top, Right, Top, LineWidth);
    DrawLine(Right, Top, Right, Bottom, LineWidth);
    DrawLine(Left, Top, Left, Bottom, LineWidth);
    // Carried past the right bar so that the lower right corner is closed.
    const long long R = static_cast<long long>(Right) + LineWidth;
    DrawLine(Left, Bottom, static_cast<int>(std::clamp<long long>(R, INT_MIN, INT_MAX)), Bottom, LineWidth);
}

static_assert(sizeof(TIELine) <= 24, "a rule is kept in three coordinates and its width");

TIELine::TIELine(int AX1, int AY1, int AX2, int AY2, int W)
    : X1(AX1), Y1(AY1), FEnd(AX1 == AX2 ? AY2 : AX2), FWidth(std::clamp(W, -(1 << 30), (1 << 30) - 1)),
      FVertical(AX1 == AX2)
{
    if (AX1 != AX2 && AY1 != AY2) throw std::invalid_argument("a rule runs along one axis");
}

void TIELine::Draw() { DrawLine(X1, Y1, X2(), Y2(), LineWidth()); }

TIEImage::TIEImage(int AX, int AY, int AW, int AH, std::shared_ptr<const TPicture> P)
    : X(AX), Y(AY), W(AW), H(AH), Picture(std::move(P))
{
}

void TIEImage::Draw()
{
    if (!DrawCanvas || !Picture) return;
    DrawCanvas->DrawPicture(*Picture, XToPxL(X), YToPxL(Y), XToPxL(static_cast<long long>(X) + W),
                            YToPxL(static_cast<long long>(Y) + H));
}

TIENewPage::TIENewPage(int APageNo, TPrinterOrientation O, int W, int H)
    : PageNo(APageNo), Orientation(O), SheetWidth(W), SheetHeight(H) {}

TIEChgFnt::TIEChgFnt(const std::string& Name, int Size, TFontStyles Style)
    : FontName(CharPrefix(Name, 32)), FontSize(Size), FontStyle(Style)
{
}

void TIEChgFnt::Draw()
{
    if (!DrawCanvas) return;
    TFont& F = DrawCanvas->Font();
    F.SetName(FontName);
    F.SetSize(FontSize);
    F.SetStyle(FontStyle);
}

void TIEChgFntI::Draw()
{
    if (DrawCanvas) DrawCanvas->Font().SetStyle(DrawCanvas->Font().Style() | fsItalic);
}

void TIEChgFntB::Draw()
{
    if (DrawCanvas) DrawCanvas->Font().SetStyle(DrawCanvas->Font().Style() | fsBold);
}

void TIEChgFntN::Draw()
{
    if (DrawCanvas) DrawCanvas->Font().SetStyle(0);
}

TIEChgFntZ::TIEChgFntZ(int Size) : FontSize(Size) {}
void TIEChgFntZ::Draw()
{
    if (DrawCanvas) DrawCanvas->Font().SetSize(FontSize);
}

// ---- coordinates and bars -------------------------------------------------

int XToPx(int X) { return XToPxL(X); }
int YToPx(int Y) { return YToPxL(Y); }

void DrawLine(int X1, int Y1, int X2, int Y2, int LineWidth)
{
    if (LineWidth < 0 || !DrawCanvas) return;
    if (LineWidth == 0) LineWidth = 1;
    TCanvas& C = *DrawCanvas;
    struct TBrushKeeper {
        TCanvas& C;
        uint32_t Color;
        ~TBrushKeeper() { C.SetBrushColor(Color); }
    } Keep{C, C.BrushColor()};
    C.SetPenWidth(1);
    C.SetBrushColor(0x000000);
    // However small the scale, a bar stays at least one target pixel thick.
    if (X1 == X2) {
        int L = XToPxL(X1);
        const int R = XToPxL(static_cast<long long>(X2) + LineWidth);
        if (R <= L) L = R - 1;
        C.Rectangle(L, YToPxL(Y1), R, YToPxL(Y2));
    } else {
        int T = YToPxL(Y1);
        const int B = YToPxL(static_cast<long long>(Y2) + LineWidth);
        if (B <= T) T = B - 1;
        C.Rectangle(XToPxL(X1), T, XToPxL(X2), B);
    }
}

// ---- the dump ---------------------------------------------------------------

void CheckImgList(TStrings* List)
{
    try {
        if (!ImgList || !List) ErrMsg(etForeign, "ImgElems::CheckImgList: either ImgList or List is nil");
        List->Clear();
        const auto N = [](int V) { return std::to_string(V); };
        for (int i = 0; i < ImgList->Count(); ++i) {
            const TImgElem* E = (*ImgList)[i];
            std::string S = E->KindName();
            if (auto* T = dynamic_cast<const TIEImgStr*>(E))
                S += "(x:" + N(T->X) + ", y:" + N(T->Y) + ", str: '" + T->Str.String() + "')";
            else if (auto* P = dynamic_cast<const TIENewPage*>(E))
                S += "(" + N(P->PageNo) + ")";
            else if (auto* F = dynamic_cast<const TIEChgFnt*>(E))
                S += "(" + F->FontName + ", " + N(F->FontSize) + ")";
            else if (auto* Z = dynamic_cast<const TIEChgFntZ*>(E))
                S += "(" + N(Z->FontSize) + ")";
            else if (auto* R = dynamic_cast<const TIEFrame*>(E))
                S += "(" + N(R->Left) + "," + N(R->Top) + ":" + N(R->Right) + "," + N(R->Bottom) + ";" + N(R->LineWidth) + ")";
            else if (auto* I = dynamic_cast<const TIEImage*>(E))
                S += "(" + N(I->X) + ", " + N(I->Y) + ", " + N(I->W) + ", " + N(I->H) + ", '" +
                     (I->Picture ? I->Picture->Name : std::string()) + "')";
            else if (auto* L = dynamic_cast<const TIELine*>(E))
                S += "(" + N(L->X1) + "," + N(L->Y1) + ":" + N(L->X2()) + "," + N(L->Y2()) + ";" + N(L->LineWidth()) + ")";
            List->Add(S);
        }
    } catch (...) {
        // The dump is a diagnostic: it stops where it is.
    }
}

// ---- the list ------------------------------------------------------------------

TElemArena::THandle TElemArena::Alloc(std::size_t Size)
{
    Size = (Size + Align - 1) / Align * Align;
    if (FBlocks.empty() || FUsed + Size > BlockSize) {
        const std::size_t Next = FBlocks.empty() ? 0 : FBlock + 1;
        // Beyond what a handle can name (32 GiB of elements); the last block
        // is left out whole.
        if ((Next + 1) >> (32 - OffsetBits)) throw std::length_error("image list too long");
        if (Next == FBlocks.size()) FBlocks.push_back(nullptr);
        if (!FBlocks[Next]) FBlocks[Next] = std::make_unique<std::byte[]>(BlockSize);
        FBlock = Next;
        FUsed = 0;
    }
    const THandle H = static_cast<THandle>(FBlock << OffsetBits | FUsed / Align);
    FUsed += Size;
    return H;
}

void TElemArena::CutTo(THandle H)
{
    FBlock = H >> OffsetBits;
    FUsed = (H & ((THandle(1) << OffsetBits) - 1)) * Align;
}

void TElemArena::Clear()
{
    FBlocks.clear();
    FBlock = FUsed = FFreed = 0;
}

void TElemArena::FreeBefore(std::size_t Block)
{
    // From where the last call stopped: a report releases page by page.
    for (; FFreed < Block && FFreed < FBlocks.size(); ++FFreed) FBlocks[FFreed].reset();
}

int TImgList::Append(TElemArena::THandle Item, bool Page, bool FullFont)
{
    FItems.PushBack(Item);
    const int I = Count() - 1;
    if (Page)
        FPages.push_back({I, FLastFont});
    else if (FullFont)
        FLastFont = I;
    return I;
}

void TImgList::DeleteFrom(int Index)
{
    std::lock_guard<TListLock> Guard(FLock);
    if (Index < 0) Index = 0;
    // Released items are gone already, and only drawn pages are released,
    // which the layout never takes back.
    if (Index > 0) Index = std::max(Index, FReleased);
    const std::size_t From = static_cast<std::size_t>(Index);
    if (From >= FItems.Size()) return;
    // Line ends take no room: the room given back starts at the first
    // withdrawn element that has some.
    std::optional<TElemArena::THandle> First;
    for (std::size_t I = std::max(From, static_cast<std::size_t>(FReleased)); I < FItems.Size(); ++I)
        if (const TElemArena::THandle H = FItems[I]; H != NewLineHandle) {
            if (!First) First = H;
            static_cast<TImgElem*>(FArena.At(H))->~TImgElem();
        }
    if (Index == 0) {
        FArena.Clear();
        FItems.Clear();
        FReleased = 0;
    } else {
        if (First) FArena.CutTo(*First);
        FItems.Truncate(From);
    }
    while (!FPages.empty() && FPages.back().Marker >= Index) FPages.pop_back();
    if (FLastFont >= Index) {
        FLastFont = Index - 1;
        while (FLastFont >= FReleased && (*this)[FLastFont]->Kind() != TElemKind::Font) --FLastFont;
        if (FLastFont < FReleased) FLastFont = -1;
    }
    const int Count = static_cast<int>(FPages.size());
    if (FinalPages > Count) FinalPages = Count;
}

void TImgList::ReleasePages(int PageNo)
{
    std::lock_guard<TListLock> Guard(FLock);
    if (PageNo < 1 || static_cast<std::size_t>(PageNo) >= FPages.size()) return;
    // The next page starts from its last full font change, which stays.
    const int Keep = FPages[static_cast<std::size_t>(PageNo)].Font;
    if (Keep <= FReleased) return;
    // Elements lie in the arena in the order of the list: the block of the
    // first one that stays, and every later block, stay.
    std::size_t KeepBlock = FArena.Current();
    for (int I = Keep; I < Count(); ++I)
        if (FItems[static_cast<std::size_t>(I)] != NewLineHandle) {
            KeepBlock = TElemArena::BlockOf(FItems[static_cast<std::size_t>(I)]);
            break;
        }
    int I = FReleased;
    for (; I < Keep; ++I) {
        const TElemArena::THandle H = FItems[static_cast<std::size_t>(I)];
        if (H == NewLineHandle) continue;
        if (TElemArena::BlockOf(H) >= KeepBlock) break;
        static_cast<TImgElem*>(FArena.At(H))->~TImgElem();
    }
    FReleased = I;
    FArena.FreeBefore(KeepBlock);
    FItems.FreeBefore(static_cast<std::size_t>(FReleased));
}

// ---- page helpers -------------------------------------------------------------

int PageCountOf(const TImgList& List)
{
    std::lock_guard<TListLock> Guard(List.Lock());
    return static_cast<int>(List.Pages().size());
}

const TIENewPage* PageMarkerOf(const TImgList& List, int PageNo)
{
    std::lock_guard<TListLock> Guard(List.Lock());
    const std::vector<TImgList::TPageStart>& Pages = List.Pages();
    if (PageNo < 1 || static_cast<size_t>(PageNo) > Pages.size()) return nullptr;
    return AsNewPage(List[Pages[static_cast<size_t>(PageNo) - 1].Marker]);
}

std::vector<int> SelectPages(const std::string& Range, TPageRangeFilter Filter, int PageCount)
{
    std::vector<int> R;
    if (Range.empty()) {
        for (int P = 1; P <= PageCount; ++P)
            if (PassesFilter(P, Filter)) R.push_back(P);
        return R;
    }
    ParseRange(Range, Filter, R, PageCount);
    R.erase(std::upper_bound(R.begin(), R.end(), PageCount), R.end());
    return R;
}

// ---- output ---------------------------------------------------------------------

void TurnSheet(TPrinter& APrinter, const TIENewPage& P)
{
    APrinter.SetOrientation(P.Orientation);
    APrinter.SetPaperSize(P.SheetWidth, P.SheetHeight);
}

void ShowPage(int PageNo, TCanvas* Canvas)
{
    try {
        DrawCanvas = Canvas;
        if (!ImgList || !Canvas) return;
        // Another thread may be laying the report out meanwhile. A final page
        // can no longer change: its elements are taken under the lock and
        // drawn after it, so that the layout goes on while a page is drawn
        // (a PDF written beside the layout draws every page so).
        std::unique_lock<TListLock> Guard(ImgList->Lock());
        const TImgList& L = *ImgList;
        const std::vector<TImgList::TPageStart>& Pages = ImgList->Pages();
        if (PageNo < 1 || static_cast<size_t>(PageNo) > Pages.size()) {
            // As a scan for the page would: every font change applied.
            for (int i = std::max(ImgList->LastFullFont(), 0); i < L.Count(); ++i)
                if (IsFontChange(L[i])) L[i]->Draw();
            ErrMsg(etNoSuchPage, std::to_string(PageNo));
        }
        // The page starts in the font in force where it begins: the last
        // full font change before it and the style and size changes after.
        const TImgList::TPageStart& P = Pages[static_cast<size_t>(PageNo) - 1];
        std::vector<TImgElem*> E;
        for (int i = std::max(P.Font, 0); i < P.Marker; ++i)
            if (IsFontChange(L[i])) E.push_back(L[i]);
        const size_t Fonts = E.size();
        for (int i = P.Marker, End = PageEnd(L, P.Marker); i < End; ++i) E.push_back(L[i]);
        if (PageNo <= ImgList->FinalPages) Guard.unlock();
        for (size_t i = 0; i < Fonts; ++i) E[i]->Draw();
        DrawElements(std::span<TImgElem* const>(E).subspan(Fonts));
    } catch (...) {
        // A preview ends silently where it is.
    }
}

void PrintAll(TPrinter* APrinter, const std::string& Title)
{
    if (!ImgList || !APrinter) return;
    const TImgList& L = *ImgList;
    DrawCanvas = &APrinter->Canvas();
    for (int i = 0; i < L.Count(); ++i)
        if (const TIENewPage* P = AsNewPage(L[i])) {
            TurnSheet(*APrinter, *P);
            break;
        }
    APrinter->SetTitle(Title.empty() ? DocTitle : Title);
    APrinter->BeginDoc();
    try {
        for (int i = 0; i < L.Count();) {
            const TIENewPage* P = AsNewPage(L[i]);
            if (P && P->PageNo > 1) {
                TurnSheet(*APrinter, *P);
                APrinter->NewPage();
            }
            i = DrawPageFrom(L, i);
        }
        APrinter->EndDoc();
    } catch (...) {
        // Leave no half-written job behind as if it were complete.
        try { APrinter->Abort(); } catch (...) {}
        throw;
    }
}

void PrintPages(TPrinter* APrinter, const std::string& Range, TPageRangeFilter Filter, const std::string& Title)
{
    if (!ImgList || !APrinter) return;
    const TImgList& L = *ImgList;
    DrawCanvas = &APrinter->Canvas();
    // A bad range text ends here, before anything is begun.
    TPageSelection Sel = MakeSelection(Range, Filter, PageCountOf(L));
    APrinter->SetTitle(Title.empty() ? DocTitle : Title);

    bool Begun = false;
    try {
        int i = 0;
        int Page = 0;    // markers met so far: the number of the page at i
        int Printed = 0; // pages sent to the printer
        while (i < L.Count() && !Sel.Exhausted()) {
            TImgElem* E = L[i];
            const TIENewPage* P = AsNewPage(E);
            if (IsFontChange(E)) {
                // Skipped pages change the font too, so that a later printed
                // page starts in the right one.
                E->Draw();
                ++i;
            } else if (P && Sel.IsPageWanted(++Page)) {
                // A page break stands only between two printed pages; each
                // sheet is turned the way its page was laid out.
                TurnSheet(*APrinter, *P);
                if (Printed == 0) {
                    APrinter->BeginDoc();
                    Begun = true;
                } else {
                    APrinter->NewPage();
                }
                i = DrawPageFrom(L, i);
                ++Printed;
                if (!Sel.All) ++Sel.Next;
            } else {
                ++i;
            }
        }
        // No listed page exists or passes the filter: an empty document.
        if (!Begun) {
            APrinter->BeginDoc();
            Begun = true;
        }
        APrinter->EndDoc();
    } catch (...) {
        if (Begun) try { APrinter->Abort(); } catch (...) {}
        throw;
    }
}

void Print(TPrinter* APrinter, const std::string& Range, TPageRangeFilter Filter)
{
    try {
        PrintPages(APrinter, Range, Filter);
    } catch (...) {
        // The component's print never raises.
    }
}

} // namespace quillet
