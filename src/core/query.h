// The database query that reports read through: SQL text with ":name"
// parameters bound by position as text, forward iteration over the rows, and
// the text of a column. The platform supplies the implementation.
#pragma once

#include <memory>
#include <string>

namespace quillet {

class TQuery {
public:
    virtual ~TQuery() = default;
    // Closes the query and sets its SQL text; every ":name" outside quoted
    // text and comments becomes one parameter, in order of appearance.
    virtual void SetSQL(const std::string& Text) = 0;
    virtual int ParamCount() const = 0;
    virtual void SetParam(int Index, const std::string& Value) = 0;
    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual void Next() = 0;
    virtual bool Eof() const = 0;
    virtual bool Active() const = 0;
    // The text of column Index of the current row.
    virtual std::string Field(int Index) const = 0;
    // The bytes of column Index as stored: a BLOB exactly, other values as
    // Field gives them.
    virtual std::string FieldBytes(int Index) const { return Field(Index); }
};

// An SQL text with its ":name" parameters replaced by positional "?" marks.
struct TSqlParams {
    std::string Text;
    int Count = 0;
};

// Where a scan of SQL text stands: in its code (In is 0), in a quote (In is
// ' or "), in a comment to the end of the line ('-') or in a block comment
// ('*'), which nests in PostgreSQL.
struct TSqlScan {
    char In = 0;
    int BlockDepth = 0;
};

// Moves S over the text at P when it opens, stands in or closes a quote or a
// comment, and returns how many characters it passed (a comment mark is two);
// 0 when P stands in the SQL's code, which is the caller's to read. A doubled
// quote closes the quote and opens it again.
size_t SkipQuotedSql(TSqlScan& S, const char* P);

// Finds the ":name" parameters outside quoted text ('...' and "...") and
// comments (-- and /* */); "::" is a cast.
TSqlParams SqlPositionalParams(const std::string& Sql);

} // namespace quillet
