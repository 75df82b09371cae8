// The edge between Qt's Unicode strings and the engine's UTF-8 text.
#pragma once

#include <QString>
#include <string>

namespace quillet {

// A byte that is not UTF-8 (which the engine never makes of its inputs)
// becomes U+FFFD.
QString FromEngine(const std::string& S);
std::string ToEngine(const QString& S);

} // namespace quillet
