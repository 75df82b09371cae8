// \FmtDate and the quoted patterns: a pattern is read and checked where it
// stands in the script, so that its error points at the character at fault.
#include "fmtelems.h"

#include "handlers.h"
#include "parser.h"
#include "scanner.h"

namespace quillet {

namespace {

template <class TFormat>
bool ReadFormat(TFormat& F, const char* WhatEn, const char* WhatRuUtf8)
{
    std::string Pattern;
    int Start = 0;
    if (!TestQuoted(Pattern, Start)) return false;
    size_t ErrAt = 0;
    std::string Why;
    if (!F.Parse(Pattern, ErrAt, Why)) {
        // Moves the scanner onto the faulty character before ErrMsg reads ScanPos: a pattern
        // starting at offset 40 with its fault at 3 is reported at 43.
        ScanPos = Start + static_cast<int>(ErrAt);
        const std::string What = DlgLang == 1 ? std::string(WhatRuUtf8) : std::string(WhatEn);
        ErrMsg(etGeneral, What + " '" + Pattern + "': " + Why);
    }
    return true;
}

} // namespace

bool ReadPattern(TNumberFormat& F)
{
    return ReadFormat(F, "Number pattern", "Образец числа");
}

bool ReadPattern(TDateFormat& F)
{
    return ReadFormat(F, "Date pattern", "Образец даты");
}

// Yields at most one value, so MoreValues is always false; only the first piece of the parameter's
// text is read.
void TFmtDate::GetData(bool& MoreValues, std::string& Value)
{
    MoreValues = false;
    Value.clear();
    TVariable* V = Param ? Param->Element() : nullptr;
    if (!V) return;
    std::string Text;
    bool More = false;
    V->GetData(More, Text);
    if (Text.empty()) return;
    TDateTime D;
    // Parsing happens at every call, so a bad date stops the run only when that row is printed,
    // with the message in the dialogue language.
    if (!ParseIsoDate(Text, D))
        throw Exception(DlgLang == 1
                            ? std::string("Не дата: '") + Text + std::string("' (ожидалось 2026-03-01 или 2026-03-01 14:05:00)")
                            : "Not a date: '" + Text + "' (expected 2026-03-01 or 2026-03-01 14:05:00)");
    Value = Format.Format(D);
}

bool TFmtDate::Exec()
{
    bool More = false;
    // Refreshes the inherited Text before TText::Exec prints it, so each execution, such as each
    // loop pass, shows the current value.
    GetData(More, Text);
    return TText::Exec();
}

// FmtDate := "FmtDate" "'" pattern "'" "{" value "}"
void FmtDate()
{
    auto E = std::make_unique<TFmtDate>();
    // ReadPattern returns false only when no quote follows; here the pattern is required, so that
    // counts as a missing quote.
    if (!ReadPattern(E->Format)) ErrMsg(etExpected, "\"'\"");
    Expect(lxLBrace, "\"{\"");
    E->Parent = PrgBlockCur;
    E->Param.reset(IkParser::Expr(PrgBlockCur));
    Expect(lxRBrace, "\"}\"");
    AddElem(E.release());
}

} // namespace quillet
