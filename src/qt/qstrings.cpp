#include "qstrings.h"

#include <QList>
#include <cstdio>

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

std::string ToCp1251Lossless(const QString& S)
{
    std::string R;
    R.reserve(static_cast<size_t>(S.size()));
    for (char32_t C : S.toUcs4()) {
        bool Ok = false;
        unsigned char B = UnicodeToCp1251(C, Ok);
        if (Ok) {
            R += static_cast<char>(B);
        } else {
            char Buf[16];
            std::snprintf(Buf, sizeof Buf, "?U+%04X", static_cast<unsigned>(C));
            R += Buf;
        }
    }
    return R;
}
