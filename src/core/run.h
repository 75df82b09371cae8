// A report run from script text to laid-out pages, the one entry point that
// the component, the command line, the tests and the benchmarks share: the
// script's text, the resolution, the reset of the run state, the parse, the
// layout with its default page and font, errors and cancellation turned into
// messages, the dumps of the tree and the image list, and pages drawn or
// printed from the result.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "canvas.h"
#include "host.h"
#include "imgelems.h"
#include "prgelems.h"

namespace quillet {

// What a run came to.
struct TRunResult {
    // The layout began: a new image list replaced the last run's.
    bool LaidOut = false;
    // The number of the last page started (also when the run stopped early).
    int PageCount = 0;
    // The user stopped the run; nothing more was shown for it.
    bool Cancelled = false;
    // Every message the run showed (script and run errors, and notices), in
    // order.
    std::vector<std::string> Messages;
    // How many of Messages tell of an error rather than give a notice.
    int Errors = 0;
    // The run went as written: no error, no cancel. Notices do not count.
    bool Ok() const { return !Cancelled && Errors == 0; }
};

// A hierarchical display (a tree view, or a collector of indented lines).
// A handle names a node that AddChild returned; nullptr is the top level.
class TTreeSink {
public:
    using THandle = void*;
    virtual ~TTreeSink() = default;
    virtual void Clear() = 0;
    virtual THandle AddChild(THandle Parent, const std::string& Text) = 0;
    virtual void ExpandAll() = 0;
};

// A tree kept as text lines, two blanks of indent per level: what the
// command line prints and the tests compare.
class TTreeLines : public TTreeSink {
public:
    std::vector<std::string> Lines;
    void Clear() override;
    THandle AddChild(THandle Parent, const std::string& Text) override;
    void ExpandAll() override {}

private:
    std::vector<int> FDepth; // by handle - 1
};

class TReportRun {
public:
    TReportRun() = default;
    TReportRun(const TReportRun&) = delete;
    TReportRun& operator=(const TReportRun&) = delete;
    // Later messages must not describe a text that no longer exists.
    ~TReportRun();

    // Millimetres of the script become PixelsPerInch / 25.4 device pixels
    // (PxPerMm), as the parse reads them and as drawing on the printer
    // allows for its borders. Nothing else sets the resolution; a value
    // below 1 leaves it as it is.
    static void SetResolution(int PixelsPerInch);
    // The start of every run: clears the cancel flag. The component calls it
    // before its worker starts, so that a Stop pressed meanwhile is kept;
    // Run does not call it.
    static void Reset();

    // The script of the next run: engine text, lines ending in CR LF. The
    // scanner keeps pointing into the text after the run, and the text
    // before it stays alive too, for messages composed while the next parse
    // begins; both belong to this object.
    void SetScript(std::string Text);
    const std::string& Script() const;

    // Called between the parse and the layout (to change the tree, set the
    // cancel flag and the like).
    std::function<void()> BeforeLayout;
    // Called on the run's thread with each message the run shows, after the
    // message sink has shown it. Run wraps the sink while it goes; a sink
    // that the host installs meanwhile stays after the run, and the run's
    // later messages go to it without being told here.
    std::function<void(const std::string&)> OnMessage;
    // The most pages a run may lay out; one more ends it with a message.
    // High enough for any real report, it stops a script that loops without
    // end before it fills the memory.
    int MaxPages = DefaultMaxPages;
    static constexpr int DefaultMaxPages = 1000000;

    // Parses the script for Host (which may be nullptr) and lays it out
    // measuring on Canvas, at the canvas's resolution. A script error is
    // shown and the part of the program before it still runs; a run error is
    // shown and ends the run; a cancelled run ends silently. Host learns of
    // each page the layout has finished. Exceptions other than the engine's
    // own pass through. Host learns too of each page that has become final
    // (TReportHost::PageFinal), as early as the layout allows. (The
    // component and the command line make no run of an empty script at all.)
    TRunResult Run(TCanvas* Canvas, TReportHost* Host);

    // The program tree of the last parse, and the image list of the last run.
    static void DumpTree(TTreeSink* Tree);
    static std::vector<std::string> TreeLines();
    static void DumpImages(TStrings* List);
    // The pages of the last run.
    static int PageCount();
    // The pages of the run that are final (all of them once it is over):
    // while it goes on, another thread may draw these with DrawPage.
    static int FinalPageCount();

    // Draws page PageNo (from 1) of the last run on Canvas, Stretch canvas
    // pixels to a stored pixel: (1, 1) on the printer the report was laid
    // out for, the preview's scale over the printer's pixels per screen
    // pixel on a preview. A page that does not exist draws nothing.
    static void DrawPage(int PageNo, TCanvas* Canvas, TRealPair Stretch);
    // Prints the pages that Range lists ("1,3 5-7"; every page when empty)
    // and that pass Filter on APrinter, as one document named Title (the
    // PDF's title, the print job's name; "Database Report" when empty). An
    // error reaches the caller, after a begun document has been aborted.
    static void PrintPages(TPrinter* APrinter, const std::string& Range, TPageRangeFilter Filter,
                           const std::string& Title = std::string());

private:
    std::unique_ptr<std::string> FScript;
    std::unique_ptr<std::string> FPrevScript;
};

// Runs PrgList, measuring on Canvas, into a new ImgList, after putting the
// default page (unless the program opens with one) and the default font in
// front of it; PageCount gets the number of the last page started (left
// alone when there is no program). A program that prints its page count
// (\PageCount) runs again with the count of the run before, from the same
// font and local variable values, until the count it printed is the count
// it made (at most four runs). More than MaxPages pages end it with an
// Exception.
void ExecPrgList(TCanvas* Canvas, int& PageCount, int MaxPages = TReportRun::DefaultMaxPages);

// Shows the tree of PrgList in Tree, one node per element:
//   TText and descendants    ClassName('Text')
//   TFontA                   ClassName(FontName, FontSize)
//   anything else            ClassName
void CheckPrgList(TTreeSink* Tree);

} // namespace quillet
