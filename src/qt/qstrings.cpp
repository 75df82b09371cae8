#include "qstrings.h"

namespace quillet {

QString FromEngine(const std::string& S)
{
    return QString::fromUtf8(S.data(), static_cast<qsizetype>(S.size()));
}

std::string ToEngine(const QString& S)
{
    const QByteArray B = S.toUtf8();
    return std::string(B.constData(), static_cast<size_t>(B.size()));
}

} // namespace quillet
