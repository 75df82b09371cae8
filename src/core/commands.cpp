// The command table. A command's lexeme code is its row plus one, and scripts
// and stored conditions depend on those numbers, so rows are never reordered
// or removed. The scanner takes the first row whose name equals the written
// one (ASCII letters in either case), which is why rows 39 and 40 are never
// chosen by name: they only keep codes 40 and 41 occupied.
#include "commands.h"

#include "handlers.h"

namespace quillet {

const TCmd FCmd[CmdCount] = {
    {"Rem", Remark},
    {"Query", Query},
    {"Ext", Extern},
    {"%", Variable},
    {"Date", GetDate},
    {"Title", Title},
    {"Blank", Blank},
    {"Font", Font},
    {"it", Italic},
    {"bd", Bold},
    {"NORMAL", Normal},
    {"rm", Normal},
    {"FONTSIZE", FSize},
    {"Sz", FSize},
    {"Page", Page},
    {"PSize", PSize},
    {"TMargin", TMargin},
    {"BMargin", BMargin},
    {"LMargin", LMargin},
    {"RMargin", RMargin},
    {"PageTop", PageTop},
    {"PageBot", PageBottom},
    {"PageBottom", PageBottom},
    {"NewPage", NewPage},
    {"PageNum", PageNum},
    {"For", ForQry},
    {"Next", Empty},
    {"TABLE", Table},
    {"Box", Box},
    {"Skip", FixedSkip},
    {"HSkip", HSkip},
    {"VSkip", Vskip},
    {".", Empty},
    {"EOL", NewLine},
    {"/", NewLine},
    {"CENTER", Center},
    {"!", Center},
    {"RIGHT", Right},
    {">", Right},
    {"EXT", Extern},            // shadowed by "Ext"
    {"%", Variable},            // shadowed by row 3
    {"BOLD", Bold},
    {"SPACE", Space},
    {"SET", LocalVarDefinition},
    {"$", LocalVar},
    {"LEFT", Left},
    {"<", Left},
    {"TH", TableTH},
    {"TR", TableTR},
    {"TD", TableTD},
    {"Orientation", Orientation},
    {"EVAL", Eval},
    {"ITALIC", Italic},
    {"IF", IfStatement},
    {"NOBREAK", Blank},
    {"FmtDate", FmtDate},
    {"PageCount", PageCount},
    {"Image", Image},
};

} // namespace quillet
