// Parameter discovery shared by every database back end, so that the count a
// script is checked against at parse time is the count that is bound.
#include "query.h"

#include "genutils.h"

namespace quillet {

size_t SkipQuotedSql(TSqlScan& S, const char* P)
{
    const char C = P[0];
    const char Next = C != '\0' ? P[1] : '\0';
    switch (S.In) {
    case '\'':
    case '"':
        if (C == S.In) S.In = 0;
        return 1;
    case '-':
        if (C == '\n') S.In = 0;
        return 1;
    case '*':
        if ((C == '/' && Next == '*') || (C == '*' && Next == '/')) {
            S.BlockDepth += C == '/' ? 1 : -1;
            if (S.BlockDepth == 0) S.In = 0;
            return 2;
        }
        return 1;
    default:
        break;
    }
    if (C == '\'' || C == '"') {
        S.In = C;
        return 1;
    }
    if ((C == '-' && Next == '-') || (C == '/' && Next == '*')) {
        S.In = C == '-' ? '-' : '*';
        S.BlockDepth = 1;
        return 2;
    }
    return 0;
}

TSqlParams SqlPositionalParams(const std::string& Sql)
{
    TSqlParams R;
    R.Text.reserve(Sql.size());
    TSqlScan S;
    for (size_t i = 0; i < Sql.size();) {
        if (const size_t N = SkipQuotedSql(S, Sql.c_str() + i)) {
            R.Text.append(Sql, i, N);
            i += N;
            continue;
        }
        const char C = Sql[i];
        const char Next = i + 1 < Sql.size() ? Sql[i + 1] : '\0';
        if (C == ':' && Next == ':') {
            // "::" is a PostgreSQL cast, not a parameter.
            R.Text += "::";
            i += 2;
        } else if (C == ':' && IsAlphaDigit(Sql.c_str() + i + 1)) {
            size_t j = i + 1;
            while (int L = AlphaDigitLen(Sql.c_str() + j)) j += static_cast<size_t>(L);
            R.Text += '?';
            ++R.Count;
            i = j;
        } else {
            R.Text += C;
            ++i;
        }
    }
    return R;
}

} // namespace quillet
