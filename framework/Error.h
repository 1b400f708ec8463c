#pragma once

#include "framework/Export.h"

#include <QByteArray>
#include <QString>
#include <exception>

namespace fw {

enum class ErrorCode {
    General,
    TypeMismatch,   // a value cannot be converted to the type asked for
    Overflow,       // a number does not fit the type asked for
    MemberNotFound, // no property or method of that name / dispatch identifier
    InvalidArgument,
    Cancelled,         // the user cancelled a dialog
    ClassNotAvailable, // no server knows the class identifier
    LoadFailed,        // a library could not be loaded or lacks its entry points
    FileError,         // a form file could not be read or written
};

// The one failure type of the framework: a code and a description that a host can show.
class FW_EXPORT Error : public std::exception {
public:
    Error(ErrorCode code, QString description);
    ErrorCode code() const noexcept { return m_code; }
    const QString& description() const noexcept { return m_description; }
    const char* what() const noexcept override;

private:
    ErrorCode m_code;
    QString m_description;
    QByteArray m_what;
};

} // namespace fw
