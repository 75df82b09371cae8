// Value elements print what GetData answers at the moment they run.
#include "variables.h"

namespace quillet {

void TVariable::GetData(bool&, std::string& Value)
{
    Value.clear();
}

void TLocalVar::GetData(bool& MoreValues, std::string& AValue)
{
    MoreValues = false;
    AValue = Value;
}

bool TLocalVar::Exec()
{
    bool More = false;
    GetData(More, Text);
    return TText::Exec();
}

} // namespace quillet
