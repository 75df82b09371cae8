// The run of a report: the script is parsed into the program tree, the tree
// is laid out into the image list, and every error on the way becomes a
// message. Also the dumps of both and the road from the image list to a
// drawn or printed page.
#include "run.h"

#include <thread>

#include "diagnostics.h"
#include "fonts.h"
#include "genutils.h"
#include "pages.h"
#include "parser.h"
#include "scanner.h"
#include "textelems.h"
#include "values.h"
#include "variables.h"

namespace quillet {

TReportRun::~TReportRun()
{
    if (FScript && ScanText == FScript->c_str()) ScanInit(nullptr);
    if (FPrevScript && ScanText == FPrevScript->c_str()) ScanInit(nullptr);
}

void TReportRun::SetResolution(int PixelsPerInch)
{
    if (PixelsPerInch < 1) return;
    PxPerMm.X = PixelsPerInch / 25.4;
    PxPerMm.Y = PxPerMm.X;
}

void TReportRun::Reset()
{
    ThreadExcepted = false;
}

void TReportRun::SetScript(std::string Text)
{
    // Whichever text the scanner is in stays; a text set but never parsed
    // makes way.
    if (!(FPrevScript && ScanText == FPrevScript->c_str())) FPrevScript = std::move(FScript);
    FScript = std::make_unique<std::string>(std::move(Text));
}

const std::string& TReportRun::Script() const
{
    static const std::string None;
    return FScript ? *FScript : None;
}

namespace {

// Passes every message on to the sink that was installed and tells the run
// of those shown on its own thread, for as long as the run goes.
class TRunMessages {
public:
    TRunMessages(TRunResult& R, const std::function<void(const std::string&)>& OnMessage)
        : FResult(R), FOnMessage(OnMessage), FThread(std::this_thread::get_id())
    {
        FPrevious = SetMessageSink(TSink{this});
    }
    ~TRunMessages()
    {
        // A sink that the host installed while the run went stays.
        TMessageSink Current = SetMessageSink(FPrevious);
        const TSink* Mine = Current.target<TSink>();
        if (!Mine || Mine->Owner != this) SetMessageSink(std::move(Current));
    }
    TRunMessages(const TRunMessages&) = delete;
    TRunMessages& operator=(const TRunMessages&) = delete;

private:
    struct TSink {
        TRunMessages* Owner;
        void operator()(const std::string& S) const { Owner->Shown(S); }
    };
    void Shown(const std::string& S)
    {
        FPrevious(S);
        if (std::this_thread::get_id() != FThread) return;
        FResult.Messages.push_back(S);
        if (!ShowingWarning()) ++FResult.Errors;
        if (FOnMessage) FOnMessage(S);
    }
    TRunResult& FResult;
    const std::function<void(const std::string&)>& FOnMessage;
    std::thread::id FThread;
    TMessageSink FPrevious;
};

// Where the NUL at byte Nul of Script stands, in lines and characters.
std::string NulWarning(const std::string& Script, size_t Nul)
{
    size_t LineStart = 0;
    int Line = 1;
    for (size_t i = 0; i < Nul; ++i)
        if (Script[i] == '\n') {
            ++Line;
            LineStart = i + 1;
        }
    const size_t Column = CharCount(Script.c_str() + LineStart, Nul - LineStart) + 1;
    if (DlgLang == 1)
        return "Предупреждение: в сценарии нулевой байт (строка " + std::to_string(Line) + ", символ " +
               std::to_string(Column) + ", байт " + std::to_string(Nul + 1) + "); текст после него не читается";
    return "Warning: the script holds a NUL byte at line " + std::to_string(Line) + ", character " +
           std::to_string(Column) + " (byte " + std::to_string(Nul + 1) + "); the text after it is not read";
}

} // namespace

TRunResult TReportRun::Run(TCanvas* Canvas, TReportHost* Host)
{
    TRunResult R;
    if (!FScript) SetScript(std::string());
    if (Canvas) SetResolution(Canvas->Font().PixelsPerInch());
    TRunMessages Messages(R, OnMessage);
    // The scanner stops at a NUL: whatever follows it is never read. A
    // notice, not an error: the run goes on with the text before it.
    if (const size_t Nul = FScript->find('\0'); Nul != std::string::npos) ShowWarningSync(NulWarning(*FScript, Nul));
    try {
        IkParse(FScript->c_str(), Host);
        if (BeforeLayout) BeforeLayout();
        if (PrgList) {
            R.LaidOut = true;
            try {
                ExecPrgList(Canvas, R.PageCount, MaxPages);
            } catch (const TThreadException&) {
                if (CurPage) R.PageCount = CurPage->PageNo;
                throw;
            } catch (...) {
                // The pages started before the error are what the run made.
                if (CurPage) R.PageCount = CurPage->PageNo;
                try {
                    HandOnAllPages();
                } catch (...) {
                }
                throw;
            }
            if (R.PageCount > 0) TellPageLaidOut(Host, R.PageCount);
            HandOnAllPages();
        }
    } catch (const TThreadException&) {
        R.Cancelled = true;
    } catch (const std::exception& E) {
        ShowMessageSync(E.what());
    }
    return R;
}

void TReportRun::DumpTree(TTreeSink* Tree)
{
    CheckPrgList(Tree);
}

std::vector<std::string> TReportRun::TreeLines()
{
    TTreeLines Tree;
    CheckPrgList(&Tree);
    return Tree.Lines;
}

void TReportRun::DumpImages(TStrings* List)
{
    CheckImgList(List);
}

int TReportRun::PageCount()
{
    return ImgList ? PageCountOf(*ImgList) : 0;
}

int TReportRun::FinalPageCount()
{
    return ImgList ? ImgList->FinalPages.load() : 0;
}

void TReportRun::DrawPage(int PageNo, TCanvas* Canvas, TRealPair Stretch)
{
    PxStretch = Stretch;
    ShowPage(PageNo, Canvas);
}

void TReportRun::PrintPages(TPrinter* APrinter, const std::string& Range, TPageRangeFilter Filter,
                            const std::string& Title)
{
    // Stored pixels are the printer's own.
    PxStretch = TRealPair{1.0, 1.0};
    if (Range.empty() && Filter == prfAll)
        PrintAll(APrinter, Title);
    else
        quillet::PrintPages(APrinter, Range, Filter, Title);
}

// ---- The program run and the tree dump --------------------------------------

namespace {

// Passes a report that prints its page count may take. Each pass after the
// first prints the count the one before it ended with; the count settles on
// the second pass unless printing it moved the page breaks.
constexpr int MaxPasses = 4;


} // namespace

void ExecPrgList(TCanvas* Canvas, int& PageCount, int MaxPages)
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
    TPage* First = FirstPageElem();
    const bool MayPassAgain = PrintsPageCount(PrgList);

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
            // The first pass keeps the host's answers only when another may
            // follow; the later ones are given them again.
            if (Pass == 1) First->PassAnswers.clear();
            First->RecordingPass = Pass == 1 && MayPassAgain;
            First->ReplayingPass = Pass > 1;
            First->NextPassAnswer = 0;
            First->MaxPages = MaxPages;
        }
        if (Pass == 1) {
            delete ImgList;
            ImgList = new TImgList;
        } else {
            // The same list, emptied: another thread may be drawing one of
            // the pages the pass before handed on, under the list's lock.
            ImgList->DeleteFrom(0);
            ImgList->Held.clear();
            ImgList->FinalPages = 0;
        }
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

} // namespace quillet
