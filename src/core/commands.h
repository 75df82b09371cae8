// The command table: the only place where a command name is spelled. A
// command's lexeme code is its row plus one.
#pragma once

namespace quillet {

struct TCmd {
    const char* Name;
    void (*Proc)();
};

constexpr int CmdCount = 58;
extern const TCmd FCmd[CmdCount];

} // namespace quillet
