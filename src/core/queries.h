// Queries and the loops over their rows. A \Query declares a named SQL text
// and the names of its result columns; a \For runs it once per combination of
// its parameters' values and its body once per row; \%name reads a column of
// the row a loop stands on.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "genutils.h"
#include "prgelems.h"
#include "query.h"
#include "values.h"
#include "variables.h"

namespace quillet {

// A query the script declared, kept in QueryList and named by loops.
class TQueryA {
public:
    std::string Name;
    std::unique_ptr<TQuery> Qry;
    // The names after "into": the n-th name is the n-th result column.
    std::vector<std::string> FieldNames;

    explicit TQueryA(std::unique_ptr<TQuery> Query) : Qry(std::move(Query)) {}
    // Closes the query and makes Text its SQL.
    void SetSQLText(const std::string& Text) { Qry->SetSQL(Text); }
    // The position of Name among FieldNames, ignoring letter case, or -1.
    int FieldIndex(const std::string& Name) const;
};

// A loop: runs its body once per row of Query, for every combination of the
// values of its parameters (the first parameter varies fastest).
class TSQLFor : public TBlock {
public:
    TQueryA* Query = nullptr;
    TListX<TForParam> ParamsList;

    TSQLFor() { KindName = "TSQLFor"; }
    const char* ClassName() const override { return "TSQLFor"; }
    bool Exec() override;

private:
    bool IterateParams(int I);
    bool RunRows();
};

// \%name: a column of the current row; the text 0 while the query is closed.
class TSQLVar : public TVariable {
public:
    TQueryA* Query = nullptr;
    int FieldIndex = 0;

    const char* ClassName() const override { return "TSQLVar"; }
    void GetData(bool& MoreValues, std::string& Value) override;
    bool Exec() override;
};

// The first query in QueryList named exactly Name, or nullptr.
TQueryA* FindQuery(const std::string& Name);

} // namespace quillet
