// The layout engine: the shared write position and current line, the line
// and page breaks, the keep-together retry and the line re-alignment through
// which every layout element places its output, and the run of the program.
#include "prgelems.h"

#include <vector>

#include "diagnostics.h"
#include "fonts.h"
#include "pages.h"
#include "parser.h"
#include "skips.h"
#include "textelems.h"
#include "values.h"
#include "variables.h"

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

namespace {

// Passes a report that prints its page count may take. Each pass after the
// first prints the count the one before it ended with; the count settles on
// the second pass unless printing it moved the page breaks.
constexpr int MaxPasses = 4;

// The first page element of the program: ExecPrgList puts one in front.
TPage* FirstPage()
{
    for (int i = 0; i < PrgList->Items.Count() && i < 2; ++i)
        if (auto* P = dynamic_cast<TPage*>(PrgList->Items[i])) return P;
    return nullptr;
}

} // namespace

void ExecPrgList(TCanvas* Canvas, int& PageCount)
{
    if (!PrgList) return;
    LayoutCanvas = Canvas;
    PageCount = 0;
    CurPage = nullptr;

    auto* DefaultFont = new TFontA;
    PrgList->Items.Insert(0, DefaultFont);
    DefaultFont->Parent = PrgList;
    if (PrgList->Items.Count() < 2 || !dynamic_cast<TPage*>(PrgList->Items[1])) {
        auto* DefaultPage = new TPage;
        PrgList->Items.Insert(0, DefaultPage);
        DefaultPage->Parent = PrgList;
    }
    TPage* First = FirstPage();

    // A later pass starts from where the first one did: the same font and the
    // same values of the local variables.
    const TFont StartFont = Canvas->Font();
    std::vector<std::string> StartValues;
    for (int i = 0; LocalVarList && i < LocalVarList->Count(); ++i) StartValues.push_back((*LocalVarList)[i]->Value);

    int Known = 0;
    for (int Pass = 1;; ++Pass) {
        if (Pass > 1) {
            Canvas->Font().Assign(StartFont);
            for (size_t i = 0; i < StartValues.size(); ++i) (*LocalVarList)[static_cast<int>(i)]->Value = StartValues[i];
        }
        CurPage = nullptr;
        // Each run starts from a clean line height, so that an empty line at
        // the top of the first page never depends on what an earlier run
        // printed.
        LastLineHeight = 0;
        if (First) {
            First->PageCount = Known;
            First->PageCountAsked = false;
        }
        delete ImgList;
        ImgList = new TListX<TImgElem>;
        try {
            PrgList->Exec();
        } catch (...) {
            if (CurPage) PageCount = CurPage->PageNo;
            throw;
        }
        if (CurPage) PageCount = CurPage->PageNo;
        // A report that never printed its page count is done after one pass.
        if (!CurPage || !CurPage->PageCountAsked || PageCount == Known) break;
        if (Pass == MaxPasses) {
            ShowMessageSync(DlgLang == 1 ? std::string("Число страниц не установилось: напечатано ") + std::to_string(Known) +
                                               std::string(", страниц ") + std::to_string(PageCount)
                                         : "The page count did not settle: " + std::to_string(Known) + " printed, " +
                                               std::to_string(PageCount) + " pages");
            break;
        }
        Known = PageCount;
    }
}

namespace {

// The node text of one element.
std::string NodeText(const TPrgElem* E)
{
    std::string S = E->ClassName();
    // An external value shows its name and the kind of its argument, if any.
    if (auto* X = dynamic_cast<const TExtVar*>(E)) {
        if (!X->Param) return S;
        const TListX<TPrgElem>& Arg = X->Param->Items;
        return S + "('" + X->ExtName + ", " + (Arg.Count() > 0 ? Arg[0]->KindName : "") + "')";
    }
    if (auto* T = dynamic_cast<const TText*>(E)) return S + "('" + T->Text + "')";
    if (auto* F = dynamic_cast<const TFontA*>(E))
        return S + "(" + F->FontName + ", " + std::to_string(F->FontSize) + ")";
    return S;
}

} // namespace

void TTreeLines::Clear()
{
    Lines.clear();
    FDepth.clear();
}

TTreeSink::THandle TTreeLines::AddChild(THandle Parent, const std::string& Text)
{
    const int Depth = Parent ? FDepth[reinterpret_cast<size_t>(Parent) - 1] + 1 : 0;
    Lines.push_back(std::string(static_cast<size_t>(2 * Depth), ' ') + Text);
    FDepth.push_back(Depth);
    return reinterpret_cast<THandle>(FDepth.size());
}

void CheckPrgList(TTreeSink* Tree)
{
    if (!PrgList || !Tree) {
        ShowMessageSync("CheckPrgList: either PrgList or Tree is nil");
        return;
    }
    Tree->Clear();
    // Depth first, children in order, without recursion.
    struct TPending {
        const TPrgElem* Elem;
        TTreeSink::THandle Parent;
    };
    std::vector<TPending> Stack{{PrgList, nullptr}};
    while (!Stack.empty()) {
        TPending P = Stack.back();
        Stack.pop_back();
        TTreeSink::THandle Node = Tree->AddChild(P.Parent, NodeText(P.Elem));
        if (auto* B = dynamic_cast<const TBlock*>(P.Elem))
            for (int i = B->Items.Count() - 1; i >= 0; --i) Stack.push_back({B->Items[i], Node});
    }
    Tree->ExpandAll();
}
