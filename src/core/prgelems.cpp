// The layout engine: the shared write position and current line, the line
// and page breaks, the keep-together retry and the line re-alignment through
// which every layout element places its output.
#include "prgelems.h"

#include <algorithm>
#include <typeinfo>
#include <vector>

#include "diagnostics.h"
#include "pages.h"
#include "parser.h"
#include "variables.h"

namespace quillet {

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
    ImgList->Add<TIENewLine>();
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
    ImgList->Add<TIEChgFnt>(Name, Size, Style);
}

namespace {

// The local variables' values, in the order of LocalVarList.
std::vector<std::string> LocalValues()
{
    std::vector<std::string> V;
    if (!LocalVarList) return V;
    V.reserve(static_cast<size_t>(LocalVarList->Count()));
    for (int i = 0; i < LocalVarList->Count(); ++i) V.push_back((*LocalVarList)[i]->Value);
    return V;
}

void SetLocalValues(const std::vector<std::string>& V)
{
    if (!LocalVarList) return;
    const int Count = std::min(LocalVarList->Count(), static_cast<int>(V.size()));
    for (int i = 0; i < Count; ++i) (*LocalVarList)[i]->Value = V[static_cast<size_t>(i)];
}

// The keep-together groups around an element that are running.
struct TRunningGroups {
    // The outermost (it keeps the host's answers) and the innermost that
    // runs again (it gives them back), or nullptr.
    TKeepTogether* Outermost = nullptr;
    TKeepTogether* Replaying = nullptr;
    // Whether they let a group inside them be withdrawn and run again: not
    // when one of them is on its first run and movable (it will be withdrawn
    // with the same page start, and its second run lays the inner group out
    // again), nor inside two that already run again.
    bool LetRetry = true;
};

TRunningGroups RunningGroups(const TPrgElem* Elem)
{
    TRunningGroups R;
    int Again = 0;
    for (TBlock* B = Elem ? Elem->Parent : nullptr; B; B = B->Parent) {
        TKeepTogether* K = B->AsKeepTogether();
        if (!K || !(K->FirstRunning || K->Retrying)) continue;
        R.Outermost = K;
        if (K->Retrying) {
            if (!R.Replaying) R.Replaying = K;
            ++Again;
        }
        if (K->FirstRunning && K->Movable) R.LetRetry = false;
    }
    if (Again >= 2) R.LetRetry = false;
    return R;
}

// The first page start among the image elements from Start on, or nullptr.
// Pages start in order, and the page index holds them all.
const TIENewPage* PageStartFrom(int Start)
{
    const std::vector<TImgList::TPageStart>& Pages = ImgList->Pages();
    const auto It = std::lower_bound(Pages.begin(), Pages.end(), Start,
                                     [](const TImgList::TPageStart& P, int S) { return P.Marker < S; });
    return It == Pages.end() ? nullptr : static_cast<const TIENewPage*>((*ImgList)[It->Marker]);
}

// Withdraws the image elements from Start on, which begin the page First,
// gives the local variables back Values and opens a fresh page.
void Withdraw(int Start, const TIENewPage* First, const std::vector<std::string>& Values)
{
    // The withdrawn page starts are undone (a group taller than a page may
    // have begun more than one), so the fresh page takes the first one's
    // number.
    CurPage->PageNo = First->PageNo - 1;
    ImgList->DeleteFrom(Start);
    SetLocalValues(Values);
    DoNewPage();
}

} // namespace

bool RetryOnNewPage(int Start, const std::vector<std::string>& Values)
{
    if (!CurPage || CurPage->IsOpening()) return false;
    const TIENewPage* First = PageStartFrom(Start);
    if (!First) return false;
    Withdraw(Start, First, Values);
    return true;
}

bool TKeepTogether::RunKeptTogether(const TPrgElem* Self, TCallRef<bool()> Content, TCallRef<void()> BeforeAgain)
{
    const TRunningGroups Around = RunningGroups(Self);
    TKeepTogether* const Outermost = Around.Outermost;
    TKeepTogether* const Replaying = Around.Replaying;
    // The group's own state is put back however the runs end.
    struct TSaved {
        TKeepTogether& K;
        bool First, Again, Movable, Keeper;
        size_t FirstAnswer, NextAnswer;
        ~TSaved()
        {
            K.FirstRunning = First;
            K.Retrying = Again;
            K.Movable = Movable;
            K.FirstAnswer = FirstAnswer;
            K.NextAnswer = NextAnswer;
            if (Keeper) std::vector<THostAnswer>().swap(K.Answers);
        }
    } Saved{*this, FirstRunning, Retrying, Movable, !Outermost, FirstAnswer, NextAnswer};

    const TImageHold Hold;
    const int Start = ImgList->Count();
    // Below the body's top a fresh page gives the group more room; at the
    // top, only the output already standing there is worth keeping it from.
    Movable = CurPage && (CurPos.Y > CurPage->TopPx || CurPage->BodyHoldsOutput());
    // The values are kept only for a group that may run again: the cells of
    // a table row never do, as the row retries for them. A group at the
    // top of the body with nothing before it stays where it is.
    const bool Retriable = Movable && Around.LetRetry;
    std::vector<std::string> Values;
    if (Retriable) Values = LocalValues();
    if (!Outermost) Answers.clear();
    FirstAnswer = Replaying ? Replaying->NextAnswer : Outermost ? Outermost->Answers.size() : 0;

    FirstRunning = true;
    bool Result = Content();
    FirstRunning = false;
    if (Retriable && RetryOnNewPage(Start, Values)) {
        BeforeAgain();
        Retrying = true;
        NextAnswer = FirstAnswer;
        Result = Content();
    }
    return Result;
}

namespace {

// Gives the answer at Next in Answers again when it answered the same
// question (name and argument), and moves Next on; false when it did not.
bool GiveAgain(const std::vector<THostAnswer>& Answers, size_t& Next, const std::string& Name, std::string& Data,
               bool& More)
{
    if (Next >= Answers.size() || Answers[Next].Name != Name || Answers[Next].Argument != Data) return false;
    Data = Answers[Next].Answer;
    More = Answers[Next].More;
    ++Next;
    return true;
}

// Asks through Ask and keeps the question and its answer in Answers.
void AskAndKeep(std::vector<THostAnswer>& Answers, const std::string& Name, std::string& Data, bool& More,
                TCallRef<void()> Ask)
{
    THostAnswer A{Name, Data, {}, false};
    Ask();
    A.Answer = Data;
    A.More = More;
    Answers.push_back(std::move(A));
}

// Asks the host through Ask, or, in a later layout pass of a report that
// prints its page count, gives the answer the first pass received to the
// same question at the same turn.
void AskInPass(const std::string& Name, std::string& Data, bool& More, TCallRef<void()> Ask)
{
    TPage* First = FirstPageElem();
    if (!First) {
        Ask();
    } else if (First->ReplayingPass) {
        if (GiveAgain(First->PassAnswers, First->NextPassAnswer, Name, Data, More)) return;
        // This pass went another way (a condition on the page count, say):
        // from here on the host answers.
        First->ReplayingPass = false;
        Ask();
    } else if (First->RecordingPass) {
        AskAndKeep(First->PassAnswers, Name, Data, More, Ask);
    } else {
        Ask();
    }
}

} // namespace

void AskOnce(const TPrgElem* Asker, const std::string& Name, std::string& Data, bool& More, TCallRef<void()> Ask)
{
    const auto AskHost = [&] { AskInPass(Name, Data, More, Ask); };
    const TRunningGroups Around = RunningGroups(Asker);
    TKeepTogether* const Outermost = Around.Outermost;
    TKeepTogether* const Replaying = Around.Replaying;
    if (!Outermost) {
        AskHost();
    } else if (Replaying) {
        // When the second run goes another way than the first (a condition
        // on the page number, say) and asks what the first did not, the host
        // answers.
        if (!GiveAgain(Outermost->Answers, Replaying->NextAnswer, Name, Data, More)) AskHost();
    } else {
        AskAndKeep(Outermost->Answers, Name, Data, More, AskHost);
    }
}

TImageHold::TImageHold()
{
    if (ImgList) ImgList->Held.push_back(ImgList->Count());
}

TImageHold::~TImageHold()
{
    if (!ImgList || ImgList->Held.empty()) return;
    ImgList->Held.pop_back();
    // The earliest hold bounds the final pages, and a page start hands them
    // on itself: an inner hold's end changes nothing.
    if (!ImgList->Held.empty()) return;
    // The host's own errors stay with the host: a layout is never broken off
    // for them, and a destructor must not throw.
    try {
        HandOnFinalPages();
    } catch (...) {
    }
}

namespace {

void HandOnUpTo(int Last)
{
    for (int P = ImgList->FinalPages + 1; P <= Last; ++P) {
        ImgList->FinalPages = P;
        if (P <= ImgList->Told) continue;
        ImgList->Told = P;
        if (RepComponent) RepComponent->PageFinal(P);
    }
}

} // namespace

void HandOnFinalPages()
{
    if (!ImgList || !CurPage || CurPage->PageCountAsked) return;
    // Blocks nest, so the outermost hold is the earliest.
    const int Open = ImgList->Held.empty() ? ImgList->Count() : ImgList->Held.front();
    int Last = ImgList->FinalPages;
    {
        std::lock_guard<TListLock> Guard(ImgList->Lock());
        const std::vector<TImgList::TPageStart>& Pages = ImgList->Pages();
        // Page N ends where page N + 1 begins; the last page is never final
        // before the layout ends.
        while (static_cast<size_t>(Last) + 1 < Pages.size() && Pages[static_cast<size_t>(Last) + 1].Marker <= Open)
            ++Last;
    }
    HandOnUpTo(Last);
}

void HandOnAllPages()
{
    if (!ImgList) return;
    HandOnUpTo(PageCountOf(*ImgList));
}

void PlaceOnLine(int H)
{
    // Sums of positions and measures go through MovePx: a font of absurd
    // size must not overflow them.
    if (MovePx(CurPos.Y, H) > LineBottom) {
        LineBottom = MovePx(CurPos.Y, H);
        RebaseLine();
    }
    CurPos.Y = MovePx(LineBottom, -static_cast<long long>(H));
    // The test is made on the line's bottom before the item is placed.
    if (LineBottom > TextArea.Bottom) {
        DoNewPage();
        LineBottom = MovePx(CurPos.Y, H);
    }
}

void RebaseLine()
{
    for (int i = ImgList->Count() - 1; i >= 0; --i) {
        TImgElem* E = (*ImgList)[i];
        const TElemKind K = E->Kind();
        if (K == TElemKind::NewLine || K == TElemKind::NewPage) break;
        if (K == TElemKind::Text) {
            auto* S = static_cast<TIEImgStr*>(E);
            S->Y = MovePx(LineBottom, -static_cast<long long>(LayoutCanvas->TextHeight(S->Str.String())));
        } else if (K == TElemKind::Image) {
            auto* I = static_cast<TIEImage*>(E);
            I->Y = MovePx(LineBottom, -static_cast<long long>(I->H));
        }
    }
}

} // namespace quillet
