// The edge between Qt's Unicode strings and the engine's code page 1251 text.
#pragma once

#include <QString>
#include <string>

QString FromCp1251(const std::string& S);
// Throws TEncodingError for a character that code page 1251 cannot hold.
std::string ToCp1251(const QString& S);
