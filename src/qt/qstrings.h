// The edge between Qt's Unicode strings and the engine's code page 1251 text.
#pragma once

#include <QString>
#include <string>

QString FromCp1251(const std::string& S);
// Throws TEncodingError for a character that code page 1251 cannot hold.
std::string ToCp1251(const QString& S);
// For values that must reach the page whatever they hold (database values,
// error texts): a character code page 1251 cannot hold becomes "?" with its
// code point, e.g. "?U+4E2D", so nothing is silently lost.
std::string ToCp1251Lossless(const QString& S);
