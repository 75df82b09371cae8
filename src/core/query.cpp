// Parameter discovery shared by every database back end, so that the count a
// script is checked against at parse time is the count that is bound.
#include "query.h"

#include "genutils.h"

namespace quillet {

TSqlParams SqlPositionalParams(const std::string& Sql)
{
    TSqlParams R;
    R.Text.reserve(Sql.size());
    char Quote = 0;
    for (size_t i = 0; i < Sql.size(); ++i) {
        char C = Sql[i];
        if (Quote) {
            R.Text += C;
            if (C == Quote) Quote = 0;
            continue;
        }
        if (C == '\'' || C == '"') {
            Quote = C;
            R.Text += C;
            continue;
        }
        // "::" is a PostgreSQL cast, not a parameter.
        if (C == ':' && i + 1 < Sql.size() && Sql[i + 1] == ':') {
            R.Text += "::";
            ++i;
            continue;
        }
        if (C == ':' && i + 1 < Sql.size() && IsAlphaDigit(Sql.c_str() + i + 1)) {
            size_t j = i + 1;
            while (int L = AlphaDigitLen(Sql.c_str() + j)) j += static_cast<size_t>(L);
            R.Text += '?';
            ++R.Count;
            i = j - 1;
            continue;
        }
        R.Text += C;
    }
    return R;
}

} // namespace quillet
