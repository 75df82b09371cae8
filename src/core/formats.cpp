// Number and date patterns: each is read once into a small description and
// then applied to values, so that a pattern error surfaces at parse time, at
// the pattern, and never in the middle of a run.
#include "formats.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "diagnostics.h"

namespace quillet {

namespace {

// A text of the dialogue language; the Russian one is written in UTF-8 here.
std::string Said(const char* English, const char* RussianUtf8)
{
    // The value 1 of DlgLang selects the Russian text and any other value the English one, the
    // same test TDateFormat::Format makes for its names.
    return DlgLang == 1 ? std::string(RussianUtf8) : std::string(English);
}

bool IsPlaceholder(char C) { return C == '0' || C == '#'; }

// The length of the character that starts at S[I]: a UTF-8 sequence counts
// as one character, so that a no-break space can separate digits.
size_t CharLen(const std::string& S, size_t I)
{
    size_t N = 1;
    // Only a lead byte of 0xC0 or above pulls in the continuation bytes after it; an ASCII byte or
    // a stray continuation byte counts alone, so "," gives 1 and a two-byte no-break space gives
    // 2.
    if (static_cast<unsigned char>(S[I]) >= 0xC0)
        while (I + N < S.size() && (static_cast<unsigned char>(S[I + N]) & 0xC0) == 0x80) ++N;
    return N;
}

bool IsBlankSep(const std::string& Sep)
{
    // Blank separators always group digits and may never mark the decimals.
    return Sep == " " || Sep == "\xC2\xA0";
}

// Adds one to the decimal digits D, carrying; true when the carry leaves the
// first digit (99 became 00).
bool Increment(std::string& D)
{
    // Walks from the last digit: a 9 becomes 0 and the carry moves left, and the first other digit
    // takes the one and stops, so "129" becomes "130".
    for (size_t i = D.size(); i-- > 0;) {
        if (D[i] == '9') {
            D[i] = '0';
        } else {
            ++D[i];
            return false;
        }
    }
    // Every digit was 9, so "999" is now "000" and the caller prepends the 1.
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Numbers

bool TNumberFormat::Parse(const std::string& Pattern, size_t& ErrAt, std::string& Why)
{
    *this = TNumberFormat();
    // Each failure goes through Fail, which fills ErrAt and Why and returns false, so a check can
    // end Parse in one statement.
    auto Fail = [&](size_t At, const char* En, const char* Ru) {
        ErrAt = At;
        Why = Said(En, Ru);
        return false;
    };
    // Everything before the first 0 or # is the prefix and everything after the last is the
    // suffix: "$#,##0.00" has prefix "$" and no suffix, and a 0 or # can never be literal text
    // around the number.
    const size_t First = Pattern.find_first_of("0#");
    if (First == std::string::npos)
        return Fail(0, "a number pattern needs a digit: 0 or #", "в образце числа нет цифры: 0 или #");
    const size_t Last = Pattern.find_last_of("0#");
    FPrefix = Pattern.substr(0, First);
    FSuffix = Pattern.substr(Last + 1);

    // The body alternates runs of placeholders and single separators.
    struct TSep {
        size_t At;
        std::string Text;
    };
    // Runs starts with one empty run, and each separator closes the current run and opens a new
    // one, so Runs always holds one more entry than Seps.
    std::vector<std::string> Runs{""};
    std::vector<TSep> Seps;
    // The body starts and ends on a placeholder, so the last run is never empty and an empty
    // current run can only mean a separator right after another.
    for (size_t i = First; i <= Last;) {
        if (IsPlaceholder(Pattern[i])) {
            Runs.back() += Pattern[i++];
            continue;
        }
        // A separator is one whole character, however many bytes it takes.
        const size_t N = CharLen(Pattern, i);
        if (Runs.back().empty())
            return Fail(i, "two separators in a row", "два разделителя подряд");
        Seps.push_back({i, Pattern.substr(i, N)});
        Runs.emplace_back();
        i += N;
    }

    // Which separator marks the decimals, if any.
    int Decimal = -1;
    const std::string& LastSep = Seps.empty() ? std::string() : Seps.back().Text;
    bool AllSame = true;
    for (const TSep& S : Seps) AllSame = AllSame && S.Text == LastSep;
    // A lone separator: "#,##0" has a # before it and three digits after, so it groups; "0.00" and
    // "0,000" end their first run in 0, so they get decimals.
    if (Seps.size() == 1) {
        const bool Groups = IsBlankSep(LastSep) || (Runs[0].back() == '#' && Runs[1].size() == 3);
        if (!Groups) Decimal = 0;
    } else if (!Seps.empty() && !AllSame) {
        Decimal = static_cast<int>(Seps.size()) - 1;
        if (IsBlankSep(LastSep)) return Fail(Seps.back().At, "a blank cannot mark the decimals", "пробел не может отделять дробную часть");
        for (size_t k = 1; k + 1 < Seps.size(); ++k)
            if (Seps[k].Text != Seps[0].Text)
                return Fail(Seps[k].At, "a third kind of separator", "третий вид разделителя");
    }

    // The runs up to the one before the decimal separator make the integer part.
    const size_t IntRuns = Decimal < 0 ? Runs.size() : static_cast<size_t>(Decimal) + 1;
    std::string Int;
    for (size_t k = 0; k < IntRuns; ++k) Int += Runs[k];
    if (IntRuns > 1) {
        FGroupSep = Seps[0].Text;
        // The group size is the length of the last integer run: "#,##0" has runs "#" and "##0", so
        // 3.
        FGroupSize = static_cast<int>(Runs[IntRuns - 1].size());
        // Every full group as long as the last one; the first may be shorter.
        for (size_t k = 0; k + 1 < IntRuns; ++k)
            if (k > 0 ? Runs[k].size() != Runs[IntRuns - 1].size() : Runs[k].size() > Runs[IntRuns - 1].size())
                return Fail(Seps[k].At, "digit groups of unequal size", "группы цифр разной длины");
    }
    // In the integer part the printed-if-needed digits come first.
    const size_t Zero = Int.find('0');
    if (Zero != std::string::npos && Int.find('#', Zero) != std::string::npos) {
        size_t At = First;
        while (Pattern[At] != '0') ++At;
        while (Pattern[At] != '#') ++At;
        return Fail(At, "a # after a 0 before the decimals", "# после 0 в целой части");
    }
    // The minimum integer digits count from the first 0 to the end of the integer part: "#,##0"
    // has Int "###0" and gets 1, "00.0" gets 2, and with no 0 at all one digit is still printed.
    FMinInt = Zero == std::string::npos ? 1 : static_cast<int>(Int.size() - Zero);
    if (Decimal >= 0) {
        FDecimalSep = Seps[static_cast<size_t>(Decimal)].Text;
        const std::string& Frac = Runs.back();
        const size_t Hash = Frac.find('#');
        if (Hash != std::string::npos && Frac.find('0', Hash) != std::string::npos)
            return Fail(Pattern.find('0', Seps[static_cast<size_t>(Decimal)].At + Hash), "a 0 after a # in the decimals",
                        "0 после # в дробной части");
        // "0.0#" gives at most 2 decimals and at least 1.
        FMaxFrac = static_cast<int>(Frac.size());
        FMinFrac = static_cast<int>(Hash == std::string::npos ? Frac.size() : Hash);
    }
    return true;
}

std::string TNumberFormat::Format(long double X) const
{
    // NaN and the infinities bypass the pattern, prefix and suffix included.
    if (std::isnan(X)) return "NAN";
    if (std::isinf(X)) return X < 0 ? "-INF" : "INF";
    // signbit also catches -0, which the all-zero check further down clears again.
    bool Negative = std::signbit(X);
    if (Negative) X = -X;

    // The first 18 significant digits, as the engine's rounding takes them.
    std::string Int, Frac;
    // A zero leaves Int and Frac empty, and the padding below then prints FMinInt zeros and
    // FMinFrac decimal zeros.
    if (X != 0) {
        char Buf[64];
        // Precision 17 in scientific form yields 18 significant digits: 1234.5 becomes
        // "1.23450000000000000e+03".
        auto R = std::to_chars(Buf, Buf + sizeof Buf, X, std::chars_format::scientific, 17);
        const std::string T(Buf, R.ptr);
        const size_t EPos = T.find('e');
        // That exponent 3 gives Point 4, so Int is "1234" and Frac "50000000000000".
        const long long Point = std::stoll(T.substr(EPos + 1)) + 1; // digits before the point
        const std::string Digits = T.substr(0, 1) + T.substr(2, EPos - 2);
        const long long N = static_cast<long long>(Digits.size());
        // A value below 1 puts -Point zeros ahead of its digits: 0.00123 has exponent -3, Point -2
        // and Frac "00123...".
        if (Point <= 0) {
            Frac = std::string(static_cast<size_t>(-Point), '0') + Digits;
        } else if (Point >= N) {
            // Beyond the 18 digits the integer part is filled with zeros.
            Int = Digits + std::string(static_cast<size_t>(Point - N), '0');
        } else {
            Int = Digits.substr(0, static_cast<size_t>(Point));
            Frac = Digits.substr(static_cast<size_t>(Point));
        }
    }
    // Half away from zero at the last kept decimal.
    if (Frac.size() > static_cast<size_t>(FMaxFrac)) {
        // Only the first dropped digit of the magnitude decides, which rounds half away from zero:
        // 1234.5 with "#,##0" rounds up to 1235.
        const bool Up = Frac[static_cast<size_t>(FMaxFrac)] >= '5';
        Frac.resize(static_cast<size_t>(FMaxFrac));
        if (Up) {
            std::string All = Int + Frac;
            // The carry may run into the integer part: Int "9" and kept Frac "99" make All "999",
            // then "1000", split into Int "10" and Frac "00".
            if (Increment(All)) All.insert(All.begin(), '1');
            Int = All.substr(0, All.size() - Frac.size());
            Frac = All.substr(Int.size());
        }
    }
    const size_t Lead = Int.find_first_not_of('0');
    // Leading zeros go, then the integer is padded back to FMinInt, so 0.5 with "#.##" still
    // prints "0.5".
    Int = Lead == std::string::npos ? std::string() : Int.substr(Lead);
    if (Int.size() < static_cast<size_t>(FMinInt)) Int.insert(0, static_cast<size_t>(FMinInt) - Int.size(), '0');
    // Decimals are padded to FMaxFrac and trailing zeros then dropped down to FMinFrac: 2.5 with
    // "0.0#" prints "2.5".
    Frac.resize(static_cast<size_t>(FMaxFrac), '0');
    while (Frac.size() > static_cast<size_t>(FMinFrac) && Frac.back() == '0') Frac.pop_back();
    // What rounds to nothing carries no sign: -0.001 is "0.00", not "-0.00".
    if (Int.find_first_not_of('0') == std::string::npos && Frac.find_first_not_of('0') == std::string::npos)
        Negative = false;

    std::string Out = Negative ? "-" : "";
    Out += FPrefix;
    if (FGroupSize > 0) {
        for (size_t i = 0; i < Int.size(); ++i) {
            // A separator goes before each digit that leaves a multiple of the group size still to
            // come: "1234567" with size 3 gets one before index 1 and index 4, giving "1,234,567".
            if (i > 0 && (Int.size() - i) % static_cast<size_t>(FGroupSize) == 0) Out += FGroupSep;
            Out += Int[i];
        }
    } else {
        Out += Int;
    }
    // When every decimal was optional and zero, neither digits nor separator appear: 2 with "#.##"
    // prints "2".
    if (!Frac.empty()) Out += FDecimalSep + Frac;
    return Out + FSuffix;
}

// ---------------------------------------------------------------------------
// Dates

namespace {

bool IsLeap(int Y) { return (Y % 4 == 0 && Y % 100 != 0) || Y % 400 == 0; }

int DaysInMonth(int Y, int M)
{
    static const int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // M must be 1 to 12, since it indexes Days directly.
    return M == 2 && IsLeap(Y) ? 29 : Days[M - 1];
}

// 0 for Sunday.
int Weekday(int Y, int M, int D)
{
    // Days from 1970-01-01 (a Thursday) by the civil-from-days inverse.
    Y -= M <= 2;
    // The era split keeps the divisions right for years below zero.
    const long long Era = (Y >= 0 ? Y : Y - 399) / 400;
    const long long Yoe = Y - Era * 400;
    // The day of a year that starts in March, so that February's leap day falls last.
    const long long Doy = (153LL * (M + (M > 2 ? -3 : 9)) + 2) / 5 + D - 1;
    const long long Doe = Yoe * 365 + Yoe / 4 - Yoe / 100 + Doy;
    const long long Days = Era * 146097 + Doe - 719468;
    // Adding 7 lifts a negative remainder, and adding 4 maps the epoch Thursday to 4: 1970-01-01
    // gives Days 0 and so 4.
    return static_cast<int>(((Days % 7) + 7 + 4) % 7);
}

// Reads exactly N digits at S[I]; false otherwise.
bool Digits(const std::string& S, size_t& I, size_t N, int& V)
{
    if (I + N > S.size()) return false;
    V = 0;
    for (size_t k = 0; k < N; ++k) {
        const char C = S[I + k];
        if (C < '0' || C > '9') return false;
        V = V * 10 + (C - '0');
    }
    I += N;
    return true;
}

const char* const MonthsEn[12] = {"January", "February", "March", "April", "May", "June",
                                  "July", "August", "September", "October", "November", "December"};
// Russian names: after a day number the genitive ("1 марта"), alone the
// nominative ("март 2026").
const char* const MonthsRuOf[12] = {"января", "февраля", "марта", "апреля", "мая", "июня",
                                    "июля", "августа", "сентября", "октября", "ноября", "декабря"};
const char* const MonthsRu[12] = {"январь", "февраль", "март", "апрель", "май", "июнь",
                                  "июль", "август", "сентябрь", "октябрь", "ноябрь", "декабрь"};
const char* const MonthsRuShort[12] = {"янв", "фев", "мар", "апр", "мая", "июн",
                                       "июл", "авг", "сен", "окт", "ноя", "дек"};
const char* const DaysEn[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const DaysRu[7] = {"воскресенье", "понедельник", "вторник", "среда", "четверг", "пятница", "суббота"};
const char* const DaysRuShort[7] = {"вс", "пн", "вт", "ср", "чт", "пт", "сб"};

// The longest run of one field letter a pattern may hold.
int MaxRun(char C)
{
    switch (C) {
    // d, M and y allow up to four letters, H, m and s two; any other character returns 0 and is
    // printed as text.
    case 'd': case 'M': case 'y': return 4;
    case 'H': case 'm': case 's': return 2;
    default: return 0;
    }
}

std::string Two(int V)
{
    // Only the last two digits of V are printed: Two(7) is "07", Two(2026) is "26".
    return std::string(1, static_cast<char>('0' + V / 10 % 10)) + static_cast<char>('0' + V % 10);
}

} // namespace

bool ParseIsoDate(const std::string& S, TDateTime& D)
{
    // D is reset first, so fields the text leaves out, such as the seconds of "2026-03-01 14:05",
    // stay 0.
    D = TDateTime();
    size_t I = 0;
    // Sym consumes C only when it comes next, so an optional symbol can be tried and passed over.
    auto Sym = [&](char C) {
        if (I < S.size() && S[I] == C) {
            ++I;
            return true;
        }
        return false;
    };
    // The year must be exactly four digits, month and day two each.
    if (!Digits(S, I, 4, D.Year) || !Sym('-') || !Digits(S, I, 2, D.Month) || !Sym('-') || !Digits(S, I, 2, D.Day))
        return false;
    // DaysInMonth is only reached once Month is known to be 1 to 12.
    if (D.Year < 1 || D.Month < 1 || D.Month > 12 || D.Day < 1 || D.Day > DaysInMonth(D.Year, D.Month)) return false;
    if (I == S.size()) return true;
    if (!Sym(' ') && !Sym('T')) return false;
    if (!Digits(S, I, 2, D.Hour) || !Sym(':') || !Digits(S, I, 2, D.Minute)) return false;
    if (Sym(':') && !Digits(S, I, 2, D.Second)) return false;
    if (D.Hour > 23 || D.Minute > 59 || D.Second > 59) return false;
    // Fraction digits are skipped, not stored, and at least one must follow the point or comma.
    if (Sym('.') || Sym(',')) {
        const size_t From = I;
        while (I < S.size() && S[I] >= '0' && S[I] <= '9') ++I;
        if (I == From) return false;
    }
    if (Sym('Z')) return I == S.size();
    if (Sym('+') || Sym('-')) {
        int Zh = 0, Zm = 0;
        // The offset needs two hour digits; if anything follows, an optional colon and two minute
        // digits must make it up, so "+01", "+0100" and "+01:00" pass. The values are then
        // dropped.
        if (!Digits(S, I, 2, Zh)) return false;
        if (I < S.size()) {
            Sym(':');
            if (!Digits(S, I, 2, Zm)) return false;
        }
    }
    return I == S.size();
}

bool TDateFormat::Parse(const std::string& Pattern, size_t& ErrAt, std::string& Why)
{
    // FPattern is cleared first, so after a failed Parse, Format prints nothing.
    FPattern.clear();
    if (Pattern.empty()) {
        ErrAt = 0;
        Why = Said("an empty date pattern", "пустой образец даты");
        return false;
    }
    for (size_t i = 0; i < Pattern.size();) {
        const char C = Pattern[i];
        size_t N = 1;
        while (i + N < Pattern.size() && Pattern[i + N] == C) ++N;
        // A lowercase h is rejected at any run length.
        if (C == 'h') {
            ErrAt = i;
            Why = Said("hours are H or HH (0 to 23)", "часы пишутся H или HH (0-23)");
            return false;
        }
        const int Max = MaxRun(C);
        // A run longer than its field allows fails with the run quoted, and y passes only as yy or
        // yyyy, so "yyy" and "MMMMM" fail.
        if (Max > 0 && (static_cast<int>(N) > Max || (C == 'y' && N != 2 && N != 4))) {
            ErrAt = i;
            Why = Said("no such date field: ", "нет такого поля даты: ") + Pattern.substr(i, N);
            return false;
        }
        i += N;
    }
    FPattern = Pattern;
    return true;
}

std::string TDateFormat::Format(const TDateTime& D) const
{
    const bool Ru = DlgLang == 1;
    // A month name after a day number takes the genitive in Russian.
    const bool WithDay = FPattern.find('d') != std::string::npos;
    const int Wd = Weekday(D.Year, D.Month, D.Day);
    std::string Out;
    for (size_t i = 0; i < FPattern.size();) {
        const char C = FPattern[i];
        size_t N = 1;
        while (i + N < FPattern.size() && FPattern[i + N] == C) ++N;
        const int M = D.Month - 1;
        // A character with no field maps to '\0', which no case handles, so its run is copied by
        // default.
        switch (MaxRun(C) > 0 ? C : '\0') {
        case 'd':
            if (N <= 2) Out += N == 1 ? std::to_string(D.Day) : Two(D.Day);
            else if (Ru) Out += N == 3 ? DaysRuShort[Wd] : DaysRu[Wd];
            else Out += N == 3 ? std::string(DaysEn[Wd], 3) : DaysEn[Wd];
            break;
        case 'M':
            if (N <= 2) Out += N == 1 ? std::to_string(D.Month) : Two(D.Month);
            else if (Ru) Out += N == 3 ? MonthsRuShort[M] : WithDay ? MonthsRuOf[M] : MonthsRu[M];
            else Out += N == 3 ? std::string(MonthsEn[M], 3) : MonthsEn[M];
            break;
        case 'y':
            if (N == 2) {
                Out += Two(D.Year % 100);
            } else {
                const std::string Y = std::to_string(D.Year);
                // Years are zero-padded to four digits: 987 prints "0987".
                Out += std::string(Y.size() < 4 ? 4 - Y.size() : 0, '0') + Y;
            }
            break;
        case 'H': Out += N == 1 ? std::to_string(D.Hour) : Two(D.Hour); break;
        case 'm': Out += N == 1 ? std::to_string(D.Minute) : Two(D.Minute); break;
        case 's': Out += N == 1 ? std::to_string(D.Second) : Two(D.Second); break;
        // A literal run is copied at its full length.
        default: Out.append(N, C);
        }
        i += N;
    }
    return Out;
}

} // namespace quillet
