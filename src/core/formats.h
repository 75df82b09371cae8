// Number and date formats: a number pattern such as "#,##0.00" or a date
// pattern such as "dd.MM.yyyy" is read once, when the script is parsed, and
// then applied to every value the report prints with it; also the reading of
// dates that databases and hosts hand over in ISO form.
#pragma once

#include <string>

namespace quillet {

// A number pattern. "0" is a digit always printed, "#" a digit printed only
// when it counts; a character standing between two of them is a separator,
// printed as it stands: the last one of its kind marks the decimals, an
// earlier one of another kind groups the digits ("#,##0.00", "# ##0,00").
// A lone separator groups when a "#" stands right before it and exactly three
// digits follow ("#,##0"), and so does a blank always; otherwise it marks the
// decimals ("0.00", "0,000", "#.##"). Text before the first digit and after
// the last one is printed around the number ("$#,##0.00", "0.00 руб.").
class TNumberFormat {
public:
    // Reads Pattern; false when it cannot be read, with ErrAt the byte offset
    // of the character at fault and Why the reason in the dialogue language.
    bool Parse(const std::string& Pattern, size_t& ErrAt, std::string& Why);
    // X with the pattern: rounded half away from zero at the last decimal the
    // pattern keeps, taking the value's first 18 significant digits.
    std::string Format(long double X) const;

private:
    std::string FPrefix, FSuffix;
    std::string FGroupSep;   // empty: no grouping
    std::string FDecimalSep; // empty: no decimals
    int FGroupSize = 0;
    int FMinInt = 1;  // digits always printed before the decimals
    int FMinFrac = 0; // decimals always printed ("0")
    int FMaxFrac = 0; // decimals printed at most ("0" and "#")
};

// A calendar date with an optional time of day.
struct TDateTime {
    int Year = 1970, Month = 1, Day = 1;
    int Hour = 0, Minute = 0, Second = 0;
};

// Reads "2026-03-01", "2026-03-01 14:05", "2026-03-01 14:05:00" and the same
// with "T" between date and time, a fraction of a second and a zone suffix
// ("Z", "+01:00"), which are ignored: the time is printed as written. False
// for anything else, also for a day that does not exist (2026-02-30).
bool ParseIsoDate(const std::string& S, TDateTime& D);

// A date pattern: d dd (day), ddd dddd (weekday name), M MM (month), MMM MMMM
// (month name), yy yyyy (year), H HH (hour 0-23), m mm (minute), s ss
// (second); every other character is printed as it stands. Names are those
// of the dialogue language.
class TDateFormat {
public:
    bool Parse(const std::string& Pattern, size_t& ErrAt, std::string& Why);
    std::string Format(const TDateTime& D) const;

private:
    std::string FPattern;
};

} // namespace quillet
