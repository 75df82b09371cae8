// Parameter discovery shared by every database back end, so that the count a
// script is checked against at parse time is the count that is bound.
#include "query.h"

#include "genutils.h"

namespace quillet {

TSqlParams SqlPositionalParams(const std::string& Sql)
{
    TSqlParams R;
    R.Text.reserve(Sql.size());
    // The character that closes the quote or comment i stands in: ' " for
    // quotes ('' is a quote closed and opened again), '-' for a comment to the
    // end of the line, '*' for a block comment, which may nest.
    char In = 0;
    int BlockDepth = 0;
    for (size_t i = 0; i < Sql.size(); ++i) {
        const char C = Sql[i];
        const char Next = i + 1 < Sql.size() ? Sql[i + 1] : '\0';
        if (In == '\'' || In == '"') {
            if (C == In) In = 0;
        } else if (In == '-') {
            if (C == '\n') In = 0;
        } else if (In == '*') {
            if ((C == '/' && Next == '*') || (C == '*' && Next == '/')) {
                BlockDepth += C == '/' ? 1 : -1;
                if (BlockDepth == 0) In = 0;
                R.Text += C;
                R.Text += Next;
                ++i;
                continue;
            }
        } else if (C == '\'' || C == '"') {
            In = C;
        } else if (C == '-' && Next == '-') {
            In = '-';
        } else if (C == '/' && Next == '*') {
            In = '*';
            BlockDepth = 1;
            R.Text += "/*";
            ++i;
            continue;
        } else if (C == ':' && Next == ':') {
            // "::" is a PostgreSQL cast, not a parameter.
            R.Text += "::";
            ++i;
            continue;
        } else if (C == ':' && i + 1 < Sql.size() && IsAlphaDigit(Sql.c_str() + i + 1)) {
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
