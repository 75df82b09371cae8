#include "qstrings.h"

namespace quillet {

QString FromEngine(const std::string& S)
{
    return QString::fromUtf8(S.data(), static_cast<qsizetype>(S.size()));
}

std::string ToEngine(const QString& S)
{
    // Most of what a database gives is ASCII, which is copied as it is: the
    // way through QByteArray allocates twice for every field of every row.
    const QChar* P = S.constData();
    const qsizetype N = S.size();
    std::string R(static_cast<size_t>(N), '\0');
    for (qsizetype I = 0; I < N; ++I) {
        if (P[I].unicode() >= 0x80) {
            const QByteArray B = S.toUtf8();
            return std::string(B.constData(), static_cast<size_t>(B.size()));
        }
        R[static_cast<size_t>(I)] = static_cast<char>(P[I].unicode());
    }
    return R;
}

} // namespace quillet
