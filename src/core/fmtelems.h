// Printing through a pattern: the \FmtDate element, and the reading of the
// quoted pattern that \EVAL, \Date and \FmtDate take.
#pragma once

#include <memory>
#include <string>

#include "formats.h"
#include "values.h"

namespace quillet {

// \FmtDate 'pattern' {value}: the ISO date or date-time that the value holds,
// printed with the pattern. An empty value (a NULL field) prints nothing; any
// other text that is no such date stops the run with an error naming it.
class TFmtDate : public TVariable {
public:
    TDateFormat Format;
    std::unique_ptr<TForParam> Param;

    TFmtDate() { KindName = "TFmtDate"; }
    const char* ClassName() const override { return "TFmtDate"; }
    void GetData(bool& MoreValues, std::string& Value) override;
    bool Exec() override;
};

// When a quote is the next parameter lexeme, reads "'" pattern "'" into F and
// returns true; a pattern that cannot be read stops the parse with the
// scanner on the character at fault. False, with nothing read, otherwise.
bool ReadPattern(TNumberFormat& F);
bool ReadPattern(TDateFormat& F);

} // namespace quillet
