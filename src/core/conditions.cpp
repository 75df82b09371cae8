// Conditionals: the \IF element with its two bodies, and the condition that
// compares two evaluated expressions. The bodies are blocks of their own whose
// parent is the block the \IF stands in, so that "\%" inside them finds the
// loops around the \IF.
#include "conditions.h"

#include "handlers.h"
#include "parser.h"
#include "scanner.h"

namespace quillet {

bool TPECondition::Check()
{
    if (!LeftOp || !RightOp) {
        ShowMessageSync("TPECondition.Check: (LeftOp = nil) or (RightOp = nil)!");
        return false;
    }
    // Each side as the text \EVAL would print: rounded to Precision, so that
    // values equal after rounding compare equal. The left side is asked and
    // read first; a side whose text is no number makes the condition false.
    // Errors of the evaluation itself (an operand that is no number among
    // them) are not caught here: they stop the run.
    auto Side = [](TEval& Op, long double& X) {
        bool More = false;
        std::string S;
        Op.GetData(More, S);
        try {
            X = StrToFloat(S);
        } catch (const EConvertError& E) {
            ShowMessageSync(std::string("StrToFloat raised an exception") + E.what());
            return false;
        }
        return true;
    };
    long double X, Y;
    if (!Side(*LeftOp, X) || !Side(*RightOp, Y)) return false;
    switch (Op) {
    case lxGreater: return X > Y;
    case lxLess: return X < Y;
    case lxGE: return X >= Y;
    case lxLE: return X <= Y;
    case lxNE: return X != Y;
    default: return false;
    }
}

bool TPEIf::Exec()
{
    if (!Condition) {
        ShowMessageSync("TPEIf.Exec: Condition is nil");
        return false;
    }
    if (Condition->Check()) {
        if (IfBlock) return IfBlock->Exec();
        ShowMessageSync("TPEIf.Exec: IfBlock is nil");
        return false;
    }
    return ElseBlock ? ElseBlock->Exec() : false;
}

TPECondition* ParseCondition(TPEIf* Parent)
{
    // A side ends at the first of these outside braces; "=" ends the left
    // side only to be refused as an operator.
    static const SetOfChar LeftStop = SetOfChar().set(')').set('<').set('=').set('>').set('}');
    static const SetOfChar RightStop = SetOfChar().set(')').set('}');
    auto C = std::make_unique<TPECondition>();
    C->Parent = Parent;
    Expect(lxLParen, "'('");
    auto Side = [&C](const SetOfChar& Stop) {
        auto E = std::make_unique<TEval>();
        E->Calc = ReportCalc;
        E->SetExpression(std::string(UnparsedTextBalanced(Stop)));
        E->Parent = C.get();
        return E;
    };
    C->LeftOp = Side(LeftStop);
    Get1();
    switch (CurSy.Code) {
    case lxLess: case lxGreater: case lxGE: case lxLE: case lxNE:
        C->Op = CurSy.Code;
        break;
    case lxEqual: {
        // The comparisons have no "equal"; "!=" stops the left side only at
        // its "=", so both come here.
        const std::string_view Left = C->LeftOp->Expression();
        if (!Left.empty() && Left.back() == '!')
            ErrMsg(etExpected, "Condition operator: write \"!=\" as \"<>\" in \\IF");
        ErrMsg(etExpected, "Condition operator: \\IF compares with <, >, <=, >= or <>, and has no \"=\"; "
                           "\\IF (a <> b) {} else {...} runs its else block when a equals b");
    }
    default:
        ErrMsg(etExpected, "Condition operator (<, >, <=, >= or <>)");
    }
    C->RightOp = Side(RightStop);
    Expect(lxRParen, "')'");
    return C.release();
}

// IF := "IF" condition "{" body "}" [ "else" "{" body "}" ]
void IfStatement()
{
    auto I = std::make_unique<TPEIf>();
    I->Condition.reset(ParseCondition(I.get()));
    I->IfBlock = std::make_unique<TBlock>();
    I->IfBlock->Parent = PrgBlockCur;
    ParseBlock(I->IfBlock.get(), true, true);
    if (PeekLexeme() == lxIdent) {
        std::string W = CurSy.Text;
        if (tolower(W) == "else") {
            Get1();
            I->ElseBlock = std::make_unique<TBlock>();
            I->ElseBlock->Parent = PrgBlockCur;
            ParseBlock(I->ElseBlock.get(), true, true);
        }
    }
    AddElem(I.release());
}

} // namespace quillet
