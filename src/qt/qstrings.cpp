#include "qstrings.h"

#include "cp1251.h"

QString FromCp1251(const std::string& S)
{
    QString R;
    R.reserve(static_cast<qsizetype>(S.size()));
    for (unsigned char C : S) R.append(QChar(static_cast<char16_t>(Cp1251ToUnicode(C))));
    return R;
}

std::string ToCp1251(const QString& S)
{
    return Utf8ToCp1251(S.toStdString());
}
