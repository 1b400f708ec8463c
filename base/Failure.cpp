/*
 * The compiler's overflow builtin does each sum, difference or product and reports whether the
 * exact result fits 64 bits; when it does not, the throw comes before the wrapped r can be
 * returned.
 */
#include "Failure.h"

namespace copravo {

QString overflowDescription() { return QStringLiteral("Overflow: a byte count or time is out of range"); }

qint64 checkedAdd(qint64 a, qint64 b)
{
    qint64 r;
    if (__builtin_add_overflow(a, b, &r))
        throw Failure(overflowDescription());
    return r;
}

qint64 checkedSub(qint64 a, qint64 b)
{
    qint64 r;
    if (__builtin_sub_overflow(a, b, &r))
        throw Failure(overflowDescription());
    return r;
}

qint64 checkedMul(qint64 a, qint64 b)
{
    qint64 r;
    if (__builtin_mul_overflow(a, b, &r))
        throw Failure(overflowDescription());
    return r;
}

} // namespace copravo
