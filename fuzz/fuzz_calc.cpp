// libFuzzer target: the expression calculator. Its handler for names and
// references reads one symbol on, and evaluates a nested expression for the
// name "r", so that the re-entrant path is taken too.
#include <cstddef>
#include <cstdint>
#include <string>

#include "calc.h"

using namespace quillet;

namespace {

class TQuietCalc : public TCalc {
public:
    void Error(const std::string&) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    TQuietCalc C;
    C.SetExtFunction([](TCalc& Sender, TValue& V) -> bool {
        V.Value = 2;
        const TSymbol Sym = Sender.Symbol().Sym;
        if (Sym == _sident && Sender.Symbol().Name == "r") {
            long double Inner = 0;
            if (Sender.Parse("(r+1)*3", Inner)) return true;
            V.Value = Inner;
        }
        // "$" and "\" are left under the position for the handler to pass.
        if (Sym == _sdollar || Sym == _sbackslash) Sender.SetPos(Sender.Pos() + 1);
        return Sender.Get();
    });
    long double Value = 0;
    try {
        C.Parse(std::string(reinterpret_cast<const char*>(Data), Size), Value);
    } catch (const EMathError&) {
        // Overflow and division by zero are the calculator's answers.
    }
    return 0;
}
