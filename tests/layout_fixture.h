// Runs a report script the way the component does (parse, then lay out),
// measuring with the fixed-metrics canvas at a given resolution, and hands
// back what the dumps and the message boxes would show, all in UTF-8.
//
// With TFixedCanvas a string is (length x font size) pixels wide and
// (2 x font size) pixels high, whatever the resolution; the resolution only
// sets PxPerMm, so at 254 dpi one millimetre is exactly 10 pixels.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "canvas.h"
#include "cp1251.h"
#include "diagnostics.h"
#include "host.h"
#include "imgelems.h"
#include "parser.h"
#include "prgelems.h"

namespace layout_fixture {

// Engine text (code page 1251, CR LF line ends) as a test sees it.
inline std::string ToUtf8(const std::string& Cp1251)
{
    std::string S = Cp1251ToUtf8(Cp1251);
    std::string R;
    R.reserve(S.size());
    for (size_t i = 0; i < S.size(); ++i)
        if (!(S[i] == '\r' && i + 1 < S.size() && S[i + 1] == '\n')) R += S[i];
    return R;
}

// The tree dump as lines, indented two blanks per level.
class TLineTree : public TTreeSink {
public:
    std::vector<std::string> Lines;
    void Clear() override { Lines.clear(); FDepth.clear(); }
    THandle AddChild(THandle Parent, const std::string& Text) override
    {
        // A handle is the index of the node's depth, plus one.
        const int Depth = Parent ? FDepth[reinterpret_cast<size_t>(Parent) - 1] + 1 : 0;
        Lines.push_back(std::string(static_cast<size_t>(2 * Depth), ' ') + ToUtf8(Text));
        FDepth.push_back(Depth);
        return reinterpret_cast<THandle>(FDepth.size());
    }
    void ExpandAll() override {}

private:
    std::vector<int> FDepth;
};

class TLineList : public TStrings {
public:
    std::vector<std::string> Lines;
    void Clear() override { Lines.clear(); }
    void Add(const std::string& S) override { Lines.push_back(ToUtf8(S)); }
};

// A host with no database and no external values.
class TNullHost : public TReportHost {
public:
    bool ExtFunction(const std::string&, std::string& Data, bool& MoreValues) override
    {
        Data.clear();
        MoreValues = false;
        return false;
    }
    std::string DatabaseName() const override { return {}; }
    std::unique_ptr<TQuery> CreateQuery(const std::string&) override
    {
        throw Exception("The layout tests have no database");
    }
};

struct TLayoutOptions {
    int Dpi = 300;
    // Called between the parse and the run: to change the tree, set the
    // cancel flag and the like.
    std::function<void()> BeforeRun;
};

struct TLayoutRun {
    std::vector<std::string> Images;   // CheckImgList, one line per element
    std::vector<std::string> Tree;     // CheckPrgList after the run
    std::vector<std::string> Messages; // every message shown, in order
    int PageCount = 0;
    bool Cancelled = false; // the run ended with TThreadException
};

// The script is UTF-8 and is passed on as it stands (no line ends added).
inline TLayoutRun RunLayout(const std::string& ScriptUtf8, const TLayoutOptions& Options = {})
{
    TLayoutRun R;
    // The scanner and the error messages keep pointing at the script and the
    // run at the canvas after the run, so both outlive it.
    static std::string Script;
    static TFixedCanvas Canvas;
    Script = Utf8ToCp1251(ScriptUtf8);
    Canvas.Font().SetPixelsPerInch(Options.Dpi);
    PxPerMm.X = PxPerMm.Y = Options.Dpi / 25.4;
    ThreadExcepted = false;
    TNullHost Host;
    TMessageSink Old = SetMessageSink([&R](const std::string& S) { R.Messages.push_back(ToUtf8(S)); });
    try {
        IkParse(Script.c_str(), &Host);
        if (Options.BeforeRun) Options.BeforeRun();
        if (PrgList) ExecPrgList(&Canvas, R.PageCount);
    } catch (const TThreadException&) {
        R.Cancelled = true;
    } catch (const std::exception& E) {
        ShowMessageSync(E.what());
    }
    SetMessageSink(Old);
    ThreadExcepted = false;
    TLineTree Tree;
    CheckPrgList(&Tree);
    R.Tree = Tree.Lines;
    TLineList List;
    CheckImgList(&List);
    R.Images = List.Lines;
    return R;
}

inline TLayoutRun RunLayout(const std::string& ScriptUtf8, int Dpi)
{
    TLayoutOptions O;
    O.Dpi = Dpi;
    return RunLayout(ScriptUtf8, O);
}

// The first line of each message: the kind's text and the caller's detail,
// without the position part and the script.
inline std::vector<std::string> FirstLines(const std::vector<std::string>& Messages)
{
    std::vector<std::string> R;
    for (const std::string& M : Messages) R.push_back(M.substr(0, M.find('\n')));
    return R;
}

} // namespace layout_fixture
