// The parser driver: which elements a script builds, which errors stop it,
// what is left of the tree after an error, and how deep blocks may nest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout_fixture.h"
#include "parser.h"
#include "scanner.h"

using namespace quillet;

using layout_fixture::FirstLines;
using layout_fixture::RunLayout;
using Lines = std::vector<std::string>;

namespace {

// The tree after a run: the run puts the default page and font in front of
// a script that does not begin with a page.
Lines TreeOf(const Lines& Body)
{
    Lines R{"TBlock", "  TPage", "  TFontA(Arial, 10)"};
    R.insert(R.end(), Body.begin(), Body.end());
    return R;
}

struct TParseCase {
    const char* Name;
    const char* Script;
    Lines Tree;     // below the defaults
    Lines Messages; // first lines
};

} // namespace

// Each case: the script, the elements it builds and the messages it shows.
// A script error ends the parse, is shown once, and the tree built before it
// runs; a handler that fails takes its half-built element out again.
TEST(Parser, BuildsTheTreeAndStopsAtTheFirstError)
{
    const TParseCase Cases[] = {
        {"empty script", "", {}, {}},
        {"only blanks and a comment", "  \r\n# nothing here\r\n", {}, {}},
        // A text run keeps the blank before a command; the blank after a
        // command is skipped.
        {"text, command, text", "Hello \\bd world", {"  TText('Hello ')", "  TFntBold", "  TText('world')"}, {}},
        {"stray closing brace is ignored", "} Hello", {"  TText('Hello')"}, {}},
        {"remark swallows commands", "\\Rem{anything \\bd here} after", {"  TText('after')"}, {}},
        {"Next and . build nothing", "\\Next \\. x", {"  TText('x')"}, {}},
        // Title only groups: its content lands in the enclosing block.
        {"title adds to the enclosing block", "a \\Title{b \\bd c} d",
         {"  TText('a ')", "  TText('b ')", "  TFntBold", "  TText('c')", "  TText('d')"}, {}},
        {"block with its own element", "\\Blank{x \\Blank{y}}",
         {"  TPENoBreakSeries", "    TText('x ')", "    TPENoBreakSeries", "      TText('y')"}, {}},
        // A handler's last read may reach the end: at the top level that just
        // ends the script.
        {"remark without its brace ends the script", "x \\Rem{abc", {"  TText('x ')"}, {}},
        {"missing opening brace", "\\Blank x", {}, {"Expected is: \"{\""}},
        {"missing closing brace keeps what came before", "A \\Blank{B} \\Blank{C",
         {"  TText('A ')", "  TPENoBreakSeries", "    TText('B')"}, {"Expected is: \"}\""}},
        {"end of script inside a block", "\\Blank{x \\Rem{abc", {}, {"Expected is: \"}\""}},
        {"text in a page block", "a \\Page{ text }", {"  TText('a ')"}, {"Text is not allowed"}},
        {"nothing after the error is parsed", "a \\Blank b \\bd c", {"  TText('a ')"}, {"Expected is: \"{\""}},
        // An external value shows its name and the kind of its argument: a
        // constant is a plain value element, an evaluation has its own label.
        {"external values", "\\Ext a \\Ext b, 5 \\Ext c, \\eval{1}",
         {"  TExtVar", "  TExtVar('b, TVariable')", "  TExtVar('c, TEval')"}, {}},
    };
    for (const TParseCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        auto R = RunLayout(C.Script);
        EXPECT_EQ(R.Tree, TreeOf(C.Tree));
        EXPECT_EQ(FirstLines(R.Messages), C.Messages);
    }
}

// The message names the place after the lexeme that was read last and, for
// a short script, the script itself.
TEST(Parser, ErrorMessageShowsPositionAndScript)
{
    auto R = RunLayout("\\Page x");
    ASSERT_EQ(R.Messages.size(), 1u);
    EXPECT_EQ(R.Messages[0], "Expected is: \"{\"\n(position: 7(0x7) symbol: \"\")\n\\Page x");
}

namespace {

std::string Nested(const std::string& Open, int Depth)
{
    std::string S = "A ";
    for (int i = 0; i < Depth; ++i) S += Open;
    S += "x";
    S += std::string(static_cast<size_t>(Depth), '}');
    return S;
}

} // namespace

// Blocks nest by recursion, so their depth is limited: 200 levels parse, the
// 201st stops the parse with a script error, and a script of 100,000 nested
// blocks ends in that error instead of overflowing the stack. A Title has no
// element of its own but nests all the same.
TEST(Parser, NestingIsLimited)
{
    const std::string TooDeep = "Blocks are nested too deeply: more than 200 levels";

    auto Ok = RunLayout(Nested("\\Blank{", MaxBlockDepth));
    EXPECT_TRUE(Ok.Messages.empty());
    ASSERT_FALSE(Ok.Tree.empty());
    // The innermost text sits one level below the 200th block.
    EXPECT_EQ(Ok.Tree.back(), std::string(2 * (MaxBlockDepth + 1), ' ') + "TText('x')");

    struct {
        const char* Open;
        int Depth;
    } Cases[] = {{"\\Blank{", MaxBlockDepth + 1}, {"\\Blank{", 100000}, {"\\Title{", 100000}, {"\\CENTER{", 100000}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::string(C.Open) + " x " + std::to_string(C.Depth));
        auto R = RunLayout(Nested(C.Open, C.Depth));
        EXPECT_EQ(FirstLines(R.Messages), Lines{TooDeep});
        // Every failed block took itself out again: what stands before it is left.
        EXPECT_EQ(R.Tree, TreeOf({"  TText('A ')"}));
    }

    DlgLang = 1;
    auto Ru = RunLayout(Nested("\\Blank{", 300));
    DlgLang = 0;
    EXPECT_EQ(FirstLines(Ru.Messages), Lines{"Блоки вложены слишком глубоко: более 200 уровней"});
}

// The parse does not look at the cancel flag while it runs: it finishes the
// tree and only then reports the cancel to its caller.
TEST(Parser, CancelIsReportedAfterTheParse)
{
    static const std::string Script = "a \\bd b";
    layout_fixture::TNullHost Host;
    ThreadExcepted = true;
    EXPECT_THROW(IkParse(Script.c_str(), &Host), TThreadException);
    ThreadExcepted = false;
    ASSERT_NE(PrgList, nullptr);
    EXPECT_EQ(PrgList->Items.Count(), 3);
}
