// \IF: a choice between two bodies by comparing two numbers computed when the
// report runs. Each side is an expression evaluated like \EVAL, so both are
// rounded to Precision decimals before they are compared.
#pragma once

#include <memory>

#include "prgelems.h"
#include "values.h"

namespace quillet {

// Left op Right, op one of < > <= >= <> (its lexeme code).
class TPECondition : public TBlock {
public:
    std::unique_ptr<TEval> LeftOp;
    std::unique_ptr<TEval> RightOp;
    int Op = 0;

    const char* ClassName() const override { return "TPECondition"; }
    // Evaluates the left side, then the right, and compares them; a side
    // that is no number shows why and makes the condition false.
    virtual bool Check();
};

class TPEIf : public TBlock {
public:
    std::unique_ptr<TBlock> IfBlock;
    std::unique_ptr<TBlock> ElseBlock; // nullptr without "else"
    std::unique_ptr<TPECondition> Condition;

    const char* ClassName() const override { return "TPEIf"; }
    bool Exec() override;
};

// condition := "(" left op right ")"
TPECondition* ParseCondition(TPEIf* Parent);

} // namespace quillet
