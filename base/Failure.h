#pragma once

#include <QString>

#include <stdexcept>

namespace copravo {

// The one failure type of the core. Only the hosts (window, command line)
// turn it into a message; the core never shows anything itself.
class Failure : public std::runtime_error {
public:
    explicit Failure(const QString& description)
        : std::runtime_error(description.toStdString()), m_description(description)
    {}

    const QString& description() const noexcept { return m_description; }

private:
    QString m_description;
};

// Byte counts, positions, ticks and speeds are 64-bit, and still every sum,
// difference and product is checked: a wrapped count would put a block at
// the wrong place of somebody's last copy.
qint64 checkedAdd(qint64 a, qint64 b);
qint64 checkedSub(qint64 a, qint64 b);
qint64 checkedMul(qint64 a, qint64 b);

// The description of an arithmetic overflow.
QString overflowDescription();

} // namespace copravo
