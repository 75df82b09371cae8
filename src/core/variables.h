// Value elements: everything that prints a value computed at run time. Each
// answers GetData (the value now, and whether more values follow); standing in
// the body of the report it prints that value like plain text.
#pragma once

#include <string>

#include "textelems.h"

namespace quillet {

class TVariable : public TText {
public:
    TVariable() { KindName = "TVariable"; }
    const char* ClassName() const override { return "TVariable"; }
    // The base has no value: Value becomes empty, MoreValues stays as it was.
    virtual void GetData(bool& MoreValues, std::string& Value);
};

// A local variable of the script (\SET name = value). Kept in LocalVarList,
// never in the tree.
class TLocalVar : public TVariable {
public:
    std::string Name;
    std::string Value;
    const char* ClassName() const override { return "TLocalVar"; }
    void GetData(bool& MoreValues, std::string& AValue) override;
    bool Exec() override;
};

} // namespace quillet
