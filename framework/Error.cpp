/*
 * Keeps the description also as UTF-8 bytes, so what() can return a pointer that lives as long as
 * the error.
 */
#include "framework/Error.h"

namespace fw {

Error::Error(ErrorCode code, QString description)
    : m_code(code), m_description(std::move(description)), m_what(m_description.toUtf8())
{}

const char* Error::what() const noexcept { return m_what.constData(); }

} // namespace fw
