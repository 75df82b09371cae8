// The layout engine: the shared write position and current line, the line
// and page breaks, the keep-together retry and the line re-alignment through
// which every layout element places its output.
#include "prgelems.h"

#include <vector>

#include "diagnostics.h"
#include "pages.h"

TRealPair PxPerMm;

TPage* CurPage = nullptr;
TCanvas* LayoutCanvas = nullptr;
TPoint CurPos;
TTextArea TextArea;
int LineBottom = 0;
int LastLineHeight = 0;

TPage* TPrgElem::Page()
{
    for (TPrgElem* E = this; E; E = E->Parent)
        if (auto* P = dynamic_cast<TPage*>(E)) return P;
    return nullptr;
}

bool TBlock::Exec()
{
    bool Result = true;
    // Children that run adds (none do today) are not visited.
    const int Count = Items.Count();
    for (int i = 0; i < Count; ++i) {
        if (ThreadExcepted) throw TThreadException();
        Result = Items[i]->Exec();
    }
    return Result;
}

void TBlock::Add(TPrgElem* Item)
{
    Items.Add(Item);
    Item->Parent = this;
}

int TBlock::Remove(TPrgElem* Item)
{
    return Items.Remove(Item);
}

int MovePx(int P, long long D)
{
    constexpr long long Limit = 1000000000;
    long long R = static_cast<long long>(P) + D;
    if (R > Limit) R = Limit;
    if (R < -Limit) R = -Limit;
    return static_cast<int>(R);
}

void DoNewLine()
{
    CurPos.X = TextArea.Left;
    if (CurPos.Y < LineBottom) {
        LastLineHeight = LineBottom - CurPos.Y;
        CurPos.Y = LineBottom;
    } else if (CurPos.Y == LineBottom) {
        // An empty line right after a line break is as tall as the last line.
        CurPos.Y = MovePx(CurPos.Y, LastLineHeight);
    }
    // Below LineBottom already (an empty line or a skip was there): stay.
    ImgList->Add(new TIENewLine);
}

void DoNewPage()
{
    if (!CurPage) ErrMsg(etGeneral, "DoNewPage: CurPage is nil");
    // A break asked for while the page is still being opened (by a command of
    // the page block, or its header or footer) would open the page again and
    // again without end; the page that is opening takes the output instead.
    if (CurPage->IsOpening()) return;

    TFont& F = LayoutCanvas->Font();
    const std::string Name = CharPrefix(F.Name(), MaxFontName);
    const int Size = F.Size();
    const TFontStyles Style = F.Style();

    CurPage->Exec();

    // The body goes on in the font of the break, whatever the header and
    // footer of the new page did.
    F.SetName(Name);
    F.SetSize(Size);
    F.SetStyle(Style);
    ImgList->Add(new TIEChgFnt(Name, Size, Style));
}

bool RetryOnNewPage(int Start)
{
    if (!CurPage || CurPage->IsOpening()) return false;
    const TIENewPage* First = nullptr;
    for (int i = Start; i < ImgList->Count() && !First; ++i) First = dynamic_cast<TIENewPage*>((*ImgList)[i]);
    if (!First) return false;
    // The withdrawn page starts are undone (a group taller than a page may
    // have begun more than one), so the fresh page takes the first one's
    // number.
    CurPage->PageNo = First->PageNo - 1;
    ImgList->DeleteFrom(Start);
    DoNewPage();
    return true;
}

bool RetryOnNewPage(const TPrgElem* Group, int Start, int StartY)
{
    if (!CurPage || StartY <= CurPage->TopPx) return false;
    // The enclosing groups, innermost first.
    std::vector<const TKeepTogether*> Enclosing;
    for (const TPrgElem* E = Group ? Group->Parent : nullptr; E; E = E->Parent)
        if (auto* K = dynamic_cast<const TKeepTogether*>(E)) Enclosing.push_back(K);
    // Outermost first: an enclosing group on its first run that will retry
    // too (it began below the body's top, with fewer than two groups above it
    // running again) withdraws this group's output with its own.
    int Again = 0;
    for (auto It = Enclosing.rbegin(); It != Enclosing.rend(); ++It) {
        const TKeepTogether* K = *It;
        if (K->FirstRunning && K->FirstRunY > CurPage->TopPx && Again < 2 && !CurPage->IsOpening()) return false;
        if (K->Retrying && ++Again >= 2) return false;
    }
    return RetryOnNewPage(Start);
}

void RebaseLine()
{
    for (int i = ImgList->Count() - 1; i >= 0; --i) {
        TImgElem* E = (*ImgList)[i];
        if (dynamic_cast<TIENewLine*>(E) || dynamic_cast<TIENewPage*>(E)) break;
        if (auto* S = dynamic_cast<TIEImgStr*>(E))
            S->Y = MovePx(LineBottom, -static_cast<long long>(LayoutCanvas->TextHeight(S->Str)));
        else if (auto* I = dynamic_cast<TIEImage*>(E))
            I->Y = MovePx(LineBottom, -static_cast<long long>(I->H));
    }
}
