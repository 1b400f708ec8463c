#pragma once

// The form file: one readable UTF-8 text file per form, meant to be written by hand as well
// as by a designer.
//
//   CopravoForm 1
//   # a comment
//   begin form frmCopy
//       Caption          String   "Copravo V1.0"
//       BackColor        Color    &H00E0E0E0&
//       ClientWidth      Long     6075
//       Icon             Picture  file "icons/copravo.ico"
//   end
//   begin Facetra.command cmdFrom
//       @class           {0b6c1f43-…}
//       @rect            120 120 975 855
//       @tab             2
//       _extentx         Long     1720
//       _extenty         Long     1508
//       caption          String   "源文件"
//       font             Font     "MS Sans Serif" 8.25 400 0
//   end
//   begin checkbox chkFillData
//       @container       Frame1
//       …
//   end
//
// The first line names the format and its version. Then comes one "begin form NAME" block
// with the form's own properties, and one "begin KIND NAME" block per control in tree order
// (a container before what it contains). KIND is a built-in kind (frame, label, textbox,
// checkbox, optionbutton, pushbutton, picturebox, progressbar, commondialog) or a hosted
// control's programmatic identifier. Inside a control's block, lines starting with "@" are
// the host's: @class (the class identifier of a hosted control), @index (member of a control
// array), @container (the containing control; absent: the form), @rect (left top width
// height in twips), @tab (tab index). Every other line is one property: KEY TYPE VALUE.
//
//   Empty                      (no value)
//   Boolean  True | False
//   Integer  16-bit decimal            Long   32-bit decimal
//   Single   -1.5e3, 8.25, inf, nan   Double the same, the shortest text that reads back
//                                      to exactly the same number
//   String   "text"  with \" \\ \n \r \t and \uXXXX escapes; other characters (Chinese
//            included) as they are
//   Date     2026-12-18T11:02:39.000 (ISO 8601, with the offset when it has one) | null
//   Color    &H00BBGGRR&  (an OLE colour; &H80000005& and up name system colours)
//   Font     "name" size weight charset [italic] [underline] [strikethrough]
//   Picture  none | file "path relative to the form" | base64 FORMAT DATA  (png, ico, …)
//
// Keys and names are written in double quotes when they hold blanks or could be mistaken
// for syntax. Keywords, types and @ names ignore letter case; blank lines are ignored.
// Comments and every line the reader does not understand (an unknown type, a value it
// cannot convert, a picture file that is missing) are kept with their block and written
// back unchanged, so a newer file survives an older program. The reader never fails on a
// damaged file (binary garbage, truncated lines, a missing "end"): what it cannot convert
// is skipped and noted in warnings, with its line number.

#include "framework/Export.h"
#include "framework/PropertyBag.h"

#include <QByteArray>
#include <QList>
#include <QPair>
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
} // namespace kind
FW_EXPORT bool isBuiltinKind(const QString& kind);

// A picture property that was read from a file beside the form. While the property still
// holds that picture, saving writes the reference again instead of embedding the image.
struct PictureFile {
    QString key;
    QString path; // absolute; written relative to the form's folder
    Picture picture;
};

// Where a block stood in the file it was read from, so that saving can keep every byte
// that did not change (see FormFile::serializeInPlace).
struct SourceLine {
    QString key;         // a property's key, or an attribute ("@rect")
    qsizetype begin = 0; // the line's bytes in FormData::sourceText, without its line break
    qsizetype end = 0;
    QString text; // its value as the writer writes it (a property's type and value)
};
struct SourceBlock {
    qsizetype begin = -1;    // the "begin" line; -1 for a block made since
    qsizetype endLine = -1;  // the "end" line; -1 when the file ended inside the block
    qsizetype end = -1;      // past the block's last line break
    QList<SourceLine> lines; // the attribute and property lines that were read
    QString kind;            // as the "begin" line named the block
    QString name;
};

// One control of a form, in tree order.
struct FormItem {
    QString name;
    int index = -1;    // member of a control array, -1 when not
    QString kind;      // built-in kind or programmatic identifier
    QUuid clsid;       // hosted controls: the class identifier the form refers to
    QString container; // the containing item's name; "" for the form itself
    QRect rect;        // left, top, width, height in twips
    int tabIndex = -1;
    // Built-ins: their plain properties ("Caption", "Visible", "BackColor", "Text", "Value", …).
    // Hosted controls: the control's own bag, the host's "_extentx"/"_extenty" first.
    PropertyBag properties;
    QStringList unknownLines; // what the reader did not understand, written back unchanged
    QList<PictureFile> pictureFiles;
    SourceBlock source;
};

// A whole form: its own properties, then its controls in tree order.
struct FormData {
    QString name;           // "frmCopy"
    PropertyBag properties; // "Caption", "BackColor", "ClientWidth", "ClientHeight", "Icon", …
    QList<FormItem> items;
    QStringList unknownLines; // of the form's block, and stray lines between blocks
    QStringList headerLines;  // comments (and anything else) above the first block
    QList<PictureFile> pictureFiles;
    // The bytes it was read from; every item block's range in them (also of items removed
    // since); the form block's own lines.
    QByteArray sourceText;
    QList<QPair<qsizetype, qsizetype>> sourceBlocks;
    SourceBlock source;
};

// Reads and writes the form file described at the top of this header.
class FW_EXPORT FormFile {
public:
    static FormData parse(const QByteArray& text, const QString& baseDir, QStringList* warnings = nullptr);
    static QByteArray serialize(const FormData& form, const QString& baseDir);
    // Writes the form over the text it was read from, changing only what changed: an
    // unchanged block byte for byte, a changed value on its own line in place, a new
    // property before its block's end, a new control at the end of the file; comments,
    // lines the reader did not understand and bytes that are not UTF-8 stay as they were.
    // A form not read from text (or whose own block changed) is written as serialize() does.
    static QByteArray serializeInPlace(const FormData& form, const QString& baseDir);
    // Throw fw::Error(FileError) when the file cannot be read or written; save is atomic.
    static FormData load(const QString& path, QStringList* warnings = nullptr);
    static void save(const QString& path, const FormData& form);
    static void saveInPlace(const QString& path, const FormData& form);

private:
    static void writeFile(const QString& path, const QByteArray& text);
};

} // namespace fw
