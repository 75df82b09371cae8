// The program tree and the layout engine that runs it: the element base
// classes, the shared layout state (write position, text area, current line),
// the line and page breaks and the bounded moves every layout element goes
// through. The run of a parsed program (run.h) drives them.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "canvas.h"
#include "genutils.h"
#include "imgelems.h"

namespace quillet {

class TBlock;
class TKeepTogether;
class TPage;

// One node of the program tree. Every class overrides ClassName() with its
// own name (the tree dump prints it); KindName is a static label that the
// constructor of the most derived class with a constructor of its own sets,
// so that elements made through an ancestor's constructor keep its label.
class TPrgElem {
public:
    TBlock* Parent = nullptr;
    const char* KindName = "TPrgElem";

    TPrgElem() = default;
    TPrgElem(const TPrgElem&) = delete;
    TPrgElem& operator=(const TPrgElem&) = delete;
    virtual ~TPrgElem() = default;

    virtual const char* ClassName() const { return "TPrgElem"; }
    // Lays the element out; the result tells the enclosing block of success.
    virtual bool Exec() { return true; }
    // The nearest page element at or above this one, or nullptr.
    TPage* Page();
    // The element as a keep-together group, or nullptr. Layout asks it of
    // every block around an element, on every row of a table, where a
    // cross-cast costs a walk of the class tree.
    virtual TKeepTogether* AsKeepTogether() { return nullptr; }
    const TKeepTogether* AsKeepTogether() const { return const_cast<TPrgElem*>(this)->AsKeepTogether(); }
};

// An element with children, which it owns and runs in order.
class TBlock : public TPrgElem {
public:
    TListX<TPrgElem> Items;

    TBlock() { KindName = "TBlock"; }
    const char* ClassName() const override { return "TBlock"; }
    // Runs the children present when it starts; before each one it throws
    // TThreadException if the user has cancelled the run. Returns the last
    // child's result, true for an empty block.
    bool Exec() override;
    // Appends Item and makes this block its parent.
    virtual void Add(TPrgElem* Item);
    // Takes Item out without destroying it; its old index, or -1.
    virtual int Remove(TPrgElem* Item);
};

// --- The shared layout state (device pixels of the layout canvas) ---

struct TPoint {
    int X = 0;
    int Y = 0;
};

// Left: where lines start; Right: the wrap limit; Top: the smallest Y a line
// may start at; Bottom: the page-break limit for line bottoms; BreakWords: a
// word wider than the area breaks between characters (boxes and table cells
// hold their text), else it stands out past Right. Elements that narrow the
// area save and restore it as a whole.
struct TTextArea {
    int Left = 0;
    int Right = 0;
    int Top = 0;
    int Bottom = 0;
    bool BreakWords = false;
};

// The page element whose page is being filled; its PageNo is the current page.
extern TPage* CurPage;
// The measuring canvas of the run; its Font is the current font of the layout.
extern TCanvas* LayoutCanvas;
// X: where the next text starts; Y: the top of the current line.
extern TPoint CurPos;
extern TTextArea TextArea;
// Bottom of the tallest item on the current line; the next line starts here.
extern int LineBottom;
// Height of the last line a line break ended; an empty line is this tall.
extern int LastLineHeight;

// Adds D to the coordinate P, held within a billion pixels either way (some
// forty metres of paper at 600 dpi) so that repeated moves never overflow.
// Every sum of a layout position and a measure goes through it.
inline int MovePx(int P, long long D)
{
    constexpr long long Limit = 1000000000;
    return static_cast<int>(std::clamp(static_cast<long long>(P) + D, -Limit, Limit));
}
// Ends the current line.
void DoNewLine();
// Ends the current page and opens the next one with the current page
// element; the body continues in the font that was current at the break.
void DoNewPage();
// Keeps the image elements from the list's present end on open while a block
// that may take them back or move them is laid out (a keep-together group,
// an aligned block): the pages from there on are not final yet. On its end
// it hands on the pages that have become final.
class TImageHold {
public:
    TImageHold();
    ~TImageHold();
    TImageHold(const TImageHold&) = delete;
    TImageHold& operator=(const TImageHold&) = delete;
};
// Tells the host of each page that has become final since it was last told
// (TReportHost::PageFinal). Up to the end of the layout, a pass in which
// the page count has been asked hands on nothing: the next pass may lay it
// out again.
void HandOnFinalPages();
// Tells the host that every page of the list is final: the layout is over.
void HandOnAllPages();
// The host's answer to one external value asked inside a keep-together group.
struct THostAnswer {
    std::string Name;
    std::string Argument;
    std::string Answer;
    bool More = false;
};

// A group that is laid out again at the top of a fresh page when a page break
// would cut it (boxes, table cells, table rows, keep-together blocks). Its
// second run sees the world as the first one found it: the local variables
// are put back, and the external values asked inside are answered as the
// host answered them the first time.
class TKeepTogether {
public:
    // Set while the group runs its content the first time.
    bool FirstRunning = false;
    // Set while it runs its content the second time.
    bool Retrying = false;
    // On the first run: the group began below the top of the page's body, or
    // something stood in the body before it; a page break inside it then
    // moves it whole to the next page.
    bool Movable = false;
    // The host's answers to the external values asked inside the group, in
    // order; kept by the outermost group that is running.
    std::vector<THostAnswer> Answers;
    // Where this group's answers begin in the outermost group's Answers and,
    // on its second run, the next one to give again.
    size_t FirstAnswer = 0;
    size_t NextAnswer = 0;

protected:
    ~TKeepTogether() = default;
    // Runs Content as the group Self, and once more at the top of a fresh
    // page when RetryOnNewPage withdraws the first run; BeforeAgain runs
    // between the two, on the fresh page. The group is not withdrawn when a
    // second run could gain nothing or cost too much: when it began at the
    // top of the page's body with nothing before it (the fresh page would
    // give it no more room and leave this one empty), inside two enclosing
    // groups that are already running again (each such level doubles the
    // work of every level inside it), or when an enclosing group on its
    // first run will be withdrawn anyway (it holds the same page start): its
    // second run lays this one out again, and retrying every level of a deep
    // nest on the way would cost the square of the depth.
    bool RunKeptTogether(const TPrgElem* Self, TCallRef<bool()> Content, TCallRef<void()> BeforeAgain = [] {});
};

// Keep-together support: if the image elements from index Start on (where
// the group's first run began) contain a page start, withdraws them, opens a
// fresh page and returns true; the caller then runs its group once more.
// Values are the local variables' values when the group began, which it gets
// back before the fresh page opens (its header and footer see them too).
bool RetryOnNewPage(int Start, const std::vector<std::string>& Values);
// Asks the host for the external value Name through Ask, which leaves the
// answer in Data and More; Data brings the argument. Asker is the element
// that asks. Inside a keep-together group that runs its content the second
// time, the answer that the first run received to the same question is given
// again instead, and so is, in a later layout pass of a report that prints
// its page count, the answer the first pass received: a host that answers a
// sequence is moved on neither by a retry nor by another pass.
void AskOnce(const TPrgElem* Asker, const std::string& Name, std::string& Data, bool& More, TCallRef<void()> Ask);
// Moves the text fragments of the current line down onto LineBottom.
void RebaseLine();
// Makes room on the current line for an item H pixels high that stands on
// its bottom: the line grows (its fragments move down with it), CurPos.Y
// becomes the item's top, and a line that no longer ends inside the body goes
// to a new page; what already stands on it stays on the old one.
void PlaceOnLine(int H);

} // namespace quillet
