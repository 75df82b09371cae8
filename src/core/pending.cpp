// Commands whose elements are not built yet. Each stops the parse with a
// plain script error rather than quietly dropping what the script asked for.
#include "commands.h"
#include "diagnostics.h"
#include "handlers.h"
#include "scanner.h"

namespace {

[[noreturn]] void NotYetSupported()
{
    const char* Name = CurSy.Code >= 1 && CurSy.Code <= CmdCount ? FCmd[CurSy.Code - 1].Name : CurSy.Text.c_str();
    ErrMsg(etGeneral, std::string("\\") + Name + " is not yet supported");
}

} // namespace

