#pragma once

#include "framework/Export.h"
#include "framework/PropertyBag.h"

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace fw {

// Built-in kinds of a form file; any other kind is a hosted control's programmatic
// identifier ("Facetra.command").
namespace kind {
inline constexpr const char* Frame = "frame";
inline constexpr const char* Label = "label";
inline constexpr const char* TextBox = "textbox";
inline constexpr const char* CheckBox = "checkbox";
inline constexpr const char* OptionButton = "optionbutton";
inline constexpr const char* PushButton = "pushbutton";
inline constexpr const char* PictureBox = "picturebox";
inline constexpr const char* ProgressBar = "progressbar";
inline constexpr const char* CommonDialog = "commondialog";
}
FW_EXPORT bool isBuiltinKind(const QString& kind);

// One control of a form, in tree order.
struct FormItem {
    QString name;
    int index = -1;              // member of a control array, -1 when not
    QString kind;                // built-in kind or programmatic identifier
    QUuid clsid;                 // hosted controls: the class identifier the form refers to
    QString container;           // the containing item's name; "" for the form itself
    QRect rect;                  // left, top, width, height in twips
    int tabIndex = -1;
    // Built-ins: their plain properties ("Caption", "Visible", "BackColor", "Text", "Value", …).
    // Hosted controls: the control's own bag, the host's "_extentx"/"_extenty" first.
    PropertyBag properties;
    QStringList unknownLines;    // what the reader did not understand, written back unchanged
};

// A whole form: its own properties, then its controls in tree order.
struct FormData {
    QString name;                // "frmCopy"
    PropertyBag properties;      // "Caption", "BackColor", "ClientWidth", "ClientHeight", "Icon", …
    QList<FormItem> items;
    QStringList unknownLines;
};

// The form file: one readable UTF-8 text file per form. Pictures are stored as image files
// beside the form (a relative path) or embedded as base64. The reader never crashes on a
// damaged file: what it cannot convert is skipped and noted in warnings.
class FW_EXPORT FormFile {
public:
    static FormData parse(const QByteArray& text, const QString& baseDir, QStringList* warnings = nullptr);
    static QByteArray serialize(const FormData& form, const QString& baseDir);
    // Throw fw::Error(FileError) when the file cannot be read or written; save is atomic.
    static FormData load(const QString& path, QStringList* warnings = nullptr);
    static void save(const QString& path, const FormData& form);
};

} // namespace fw
