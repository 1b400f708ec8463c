// Checks every bitmap and icon the project ships and, on request, renders a
// contact sheet of them enlarged, so a person can look at the artwork as the
// control and the window will show it.
//
//   copravo-artcheck [--root DIR] [--sheet OUT.png] [--skin-only | --icons-only]
//
// Exit code 0 when every file loads with Qt and has the shape the control and
// the window rely on; otherwise each fault is printed and the code is 1.

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QStringList>
#include <QTextStream>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

// Runs the checks first and draws afterwards. checkSkin loads the bitmaps into a map keyed by file
// name, checkIcons loads the icons into a map of image lists, and renderSheet draws from those two
// maps without opening the files again. Problems go to fault(), which counts them and lets the
// work go on, so one run can report many; main turns the count into the exit code. An unreadable
// bitmap stays in the skin map as a null image, while icon entries can be short or absent, so the
// drawing code tests for that. Bitmap names are prefix, piece and state joined, as in ctl0.bmp.
const QStringList kPieces = {"up", "down", "left", "right", "tl", "tr", "bl", "br", "inner"};
// The order counts: face() takes a prefix's index here as the number of its whendown bitmap, so c
// uses whendown0, a whendown1 and b whendown2.
const QStringList kPrefixes = {"c", "a", "b"};
const QStringList kButtonIcons = {"from", "to", "copy", "stop", "help"};
// Ascending, because checkIcons compares whole vectors: the images in copravo.ico must be stored
// in this order, not just be present.
const std::vector<int> kProgramIconSizes = {16, 24, 32, 48, 64, 72};

// Shared by all the checks and never reset; main reads it last, so a failed write of the sheet
// counts as well.
int g_faults = 0;

// Records a problem and returns, so callers must themselves skip whatever can't go on after it.
void fault(const QString& what)
{
    ++g_faults;
    std::fprintf(stderr, "FAULT: %s\n", qPrintable(what));
}

// Builds the full set of names the skin must have: 3 prefixes x 9 pieces x 3 states is 81, and the
// four single files make 85. checkSkin both loads from this list and holds skin.qrc against it, so
// a new bitmap has to be added here too.
QStringList skinFileNames()
{
    QStringList names;
    for (const QString& p : kPrefixes)
        for (const QString& piece : kPieces)
            for (int s = 0; s < 3; ++s)
                names << QStringLiteral("%1%2%3.bmp").arg(p, piece).arg(s);
    names << "whendown0.bmp"
          << "whendown1.bmp"
          << "whendown2.bmp"
          << "toolbox.bmp";
    return names;
}

// The header fields Qt hides: the control's resources must stay plain
// uncompressed 24-bit bottom-up bitmaps that any reader takes.
void checkBmpHeader(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        fault(path + ": cannot open");
        return;
    }
    const QByteArray d = f.readAll();
    // 54 bytes are the 14-byte file header plus the 40-byte info header. The test must come before
    // the reads below, which reach up to offset 33.
    if (d.size() < 54 || !d.startsWith("BM")) {
        fault(path + ": not a BMP file");
        return;
    }
    // The fields are little-endian and not all aligned for their type, so they are read through
    // qFromLittleEndian and not by casting to a struct.
    const auto* u = reinterpret_cast<const uchar*>(d.constData());
    const quint32 headerSize = qFromLittleEndian<quint32>(u + 14);
    const qint32 height = qFromLittleEndian<qint32>(u + 22);
    const quint16 bits = qFromLittleEndian<quint16>(u + 28);
    const quint32 compression = qFromLittleEndian<quint32>(u + 30);
    // A BMP with a positive height stores its bottom row first; a negative one means top-down,
    // which is why the height is read as signed and must be above zero.
    if (headerSize != 40 || bits != 24 || compression != 0 || height <= 0)
        fault(QStringLiteral("%1: want BITMAPINFOHEADER, 24 bit, uncompressed, bottom-up; have "
                             "header %2, %3 bit, compression %4, height %5")
                  .arg(path)
                  .arg(headerSize)
                  .arg(bits)
                  .arg(compression)
                  .arg(height));
}

// Returns the image as RGB32, or a null image once the failure is reported. The alpha test has to
// run before the conversion, which drops that channel. A file in another format still goes on to
// checkBmpHeader, so a PNG under a .bmp name gives two faults.
QImage loadBmp(const QString& path)
{
    // Judged by content: the control loads them by name, not by suffix.
    const QByteArray format = QImageReader::imageFormat(path);
    QImageReader r(path);
    QImage img = r.read();
    if (img.isNull()) {
        fault(path + ": Qt cannot read it: " + r.errorString());
        return img;
    }
    if (format != "bmp")
        fault(path + ": read as " + QString::fromLatin1(format) + ", not bmp");
    if (img.hasAlphaChannel())
        fault(path + ": has an alpha channel");
    checkBmpHeader(path);
    return img.convertToFormat(QImage::Format_RGB32);
}

// Tells whether a bitmap has the size its name calls for. Corners are fixed at 3 x 3; edge strips
// are 3 pixels thick and 1 to 22 long, since face() stretches them along their length. A name that
// matches no rule is refused.
bool sizeFits(const QString& name, QSize s)
{
    // Drops the one-letter prefix and the last five characters, the state digit and ".bmp". For
    // "binner2.bmp", 11 characters long, mid(1, 5) gives "inner". The four files without a prefix
    // are matched by their whole names instead.
    const QString piece = name.mid(1, name.size() - 6);
    if (name == "whendown0.bmp")
        return s == QSize(27, 29);
    if (name == "whendown1.bmp" || name == "whendown2.bmp")
        return s == QSize(1, 13);
    if (name == "toolbox.bmp")
        return s == QSize(16, 15);
    if (piece == "tl" || piece == "tr" || piece == "bl" || piece == "br")
        return s == QSize(3, 3);
    if (piece == "up" || piece == "down")
        return s.height() == 3 && s.width() >= 1 && s.width() <= 22;
    if (piece == "left" || piece == "right")
        return s.width() == 3 && s.height() >= 1 && s.height() <= 22;
    if (piece == "inner")
        return s.width() >= 1 && s.width() <= 4 && s.height() >= 1 && s.height() <= 22;
    return false;
}

using Skin = std::map<QString, QImage>;

// Corners must continue the strips they meet, or the face shows a step at
// each of its four corners.
void checkJoins(const Skin& skin, const QString& prefix, int state)
{
    // at() throws for a name that isn't in the map, so this relies on checkSkin having stored an
    // entry for every name, null images included.
    auto img = [&](const QString& piece) {
        return skin.at(QStringLiteral("%1%2%3.bmp").arg(prefix, piece).arg(state));
    };
    const QImage up = img("up"), down = img("down"), left = img("left"), right = img("right");
    const QImage tl = img("tl"), tr = img("tr"), bl = img("bl"), br = img("br");
    // Null images were reported when they were loaded. Leaving here, and at the two size tests
    // below, keeps the fixed pixel positions in the table inside their images.
    if (up.isNull() || down.isNull() || left.isNull() || right.isNull() || tl.isNull() || tr.isNull() || bl.isNull()
        || br.isNull())
        return;
    for (const QImage* c : {&tl, &tr, &bl, &br})
        if (c->size() != QSize(3, 3))
            return; // already reported by the size check
    if (up.height() != 3 || down.height() != 3 || left.width() != 3 || right.width() != 3)
        return;
    // The last rows of the left and right strips, where they meet the bottom corners. A strip 22
    // pixels high gives 21.
    const int lb = left.height() - 1, rb = right.height() - 1;
    struct Join {
        const char* what;
        QRgb corner, strip;
    };
    // Each row pairs a corner's pixel with the nearest end pixel of the strip beside it. For tl
    // and up, the corner's last column x = 2 is held against the strip's first column x = 0, in
    // row 0 for the outline and row 1 for the line inside it. The strip's own end pixel is what
    // counts, since stretching repeats it up to the corner.
    const Join joins[] = {
        {"tl/up outline", tl.pixel(2, 0), up.pixel(0, 0)},
        {"tl/up second row", tl.pixel(2, 1), up.pixel(0, 1)},
        {"tl/left outline", tl.pixel(0, 2), left.pixel(0, 0)},
        {"tl/left second column", tl.pixel(1, 2), left.pixel(1, 0)},
        {"tr/up outline", tr.pixel(0, 0), up.pixel(up.width() - 1, 0)},
        {"tr/right outline", tr.pixel(2, 2), right.pixel(2, 0)},
        {"tr/right second column", tr.pixel(1, 2), right.pixel(1, 0)},
        {"bl/down outline", bl.pixel(2, 2), down.pixel(0, 2)},
        {"bl/left outline", bl.pixel(0, 0), left.pixel(0, lb)},
        {"bl/left second column", bl.pixel(1, 0), left.pixel(1, lb)},
        {"br/down outline", br.pixel(0, 2), down.pixel(down.width() - 1, 2)},
        {"br/right outline", br.pixel(2, 0), right.pixel(2, rb)},
    };
    // The colours must be equal exactly; there is no tolerance. The mask takes off the alpha byte
    // so that the message shows six hex digits, such as ff0000 for red.
    for (const Join& j : joins)
        if (j.corner != j.strip)
            fault(QStringLiteral("%1 state %2: %3 breaks: %4 against %5")
                      .arg(prefix)
                      .arg(state)
                      .arg(QString::fromLatin1(j.what))
                      .arg(j.corner & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                      .arg(j.strip & 0xFFFFFF, 6, 16, QLatin1Char('0')));
}

// Returns the loaded skin even when faults were found, so that a sheet can still be drawn from it.
Skin checkSkin(const QString& root)
{
    const QString dir = root + "/buttonctl/skin/";
    const QStringList names = skinFileNames();
    Skin skin;
    for (const QString& n : names) {
        QImage img = loadBmp(dir + n);
        if (!img.isNull() && !sizeFits(n, img.size()))
            fault(QStringLiteral("%1: size %2 x %3 does not fit its piece").arg(n).arg(img.width()).arg(img.height()));
        // Stored even when null: checkJoins, face() and renderSheet look names up with at(), which
        // would throw if an unreadable file were left out.
        skin[n] = img;
    }
    // Runs only after the whole skin is loaded, because each join needs eight pieces of the same
    // prefix and state.
    for (const QString& p : kPrefixes)
        for (int s = 0; s < 3; ++s)
            checkJoins(skin, p, s);

    QFile qrc(dir + "skin.qrc");
    if (!qrc.open(QIODevice::ReadOnly | QIODevice::Text)) {
        fault("skin.qrc missing");
        return skin;
    }
    const QString text = QString::fromUtf8(qrc.readAll());
    if (!text.contains("prefix=\"/lumisk/skin\""))
        fault("skin.qrc: resources are not under /lumisk/skin");
    QStringList listed;
    static const QRegularExpression fileRe("<file>([^<]+)</file>");
    for (auto it = fileRe.globalMatch(text); it.hasNext();)
        listed << it.next().captured(1);
    // Sorted copies make the order in skin.qrc irrelevant, while a missing, extra, misspelt or
    // doubled entry still makes the lists differ. With one misspelt name the message shows the
    // same count twice, 85 and 85.
    QStringList a = listed, b = names;
    a.sort();
    b.sort();
    if (a != b)
        fault(QStringLiteral("skin.qrc lists %1 files, the skin has %2").arg(listed.size()).arg(names.size()));
    return skin;
}

// One image's entry as the ICO file's directory states it. It is kept apart from the pixels
// because loadIco turns every image into 32-bit ARGB, after which the stored colour depth can't be
// told.
struct IconEntry {
    int width, height, colours, bits;
};

// Reads the directory without Qt. A file that can't be opened or has a wrong header gives an empty
// list and no fault of its own; checkIcons reports it because it wants exactly two entries.
std::vector<IconEntry> icoDirectory(const QString& path)
{
    std::vector<IconEntry> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QByteArray d = f.readAll();
    const auto* u = reinterpret_cast<const uchar*>(d.constData());
    if (d.size() < 6 || qFromLittleEndian<quint16>(u) != 0 || qFromLittleEndian<quint16>(u + 2) != 1)
        return out;
    const int n = qFromLittleEndian<quint16>(u + 4);
    // The count comes from the file, so the second condition stops at the last whole 16-byte
    // entry. A file that claims 2 images but holds only 30 bytes yields one entry, as 6 + 32 is
    // more than 30.
    for (int i = 0; i < n && 6 + 16 * (i + 1) <= d.size(); ++i) {
        const uchar* e = u + 6 + 16 * i;
        // Width and height are single bytes in which 0 stands for 256, the one size that doesn't
        // fit.
        out.push_back({e[0] ? e[0] : 256, e[1] ? e[1] : 256, e[2], qFromLittleEndian<quint16>(e + 6)});
    }
    return out;
}

// Loads the images in file order. One that can't be read is reported and left out, so later ones
// move up and the list may be shorter than the directory; callers must not take an index for
// granted.
std::vector<QImage> loadIco(const QString& path)
{
    std::vector<QImage> images;
    QImageReader r(path, "ico");
    if (!r.canRead()) {
        fault(path + ": Qt cannot read it: " + r.errorString());
        return images;
    }
    const int count = r.imageCount();
    for (int i = 0; i < count; ++i) {
        if (!r.jumpToImage(i)) {
            fault(QStringLiteral("%1: cannot reach image %2").arg(path).arg(i));
            break;
        }
        // ARGB32 turns the icon's mask into alpha values, which is what checkMask counts.
        QImage img = r.read();
        if (img.isNull())
            fault(QStringLiteral("%1: image %2 unreadable: %3").arg(path).arg(i).arg(r.errorString()));
        else
            images.push_back(img.convertToFormat(QImage::Format_ARGB32));
    }
    return images;
}

// An icon whose mask hides everything or nothing was drawn wrong: the
// buttons sit on a skin, and a square block around the picture shows.
void checkMask(const QString& path, const QImage& img)
{
    // Partly transparent pixels count as neither, so an icon needs at least one fully clear and
    // one fully opaque pixel to pass.
    int clear = 0, opaque = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const int a = qAlpha(img.pixel(x, y));
            clear += a == 0;
            opaque += a == 255;
        }
    if (clear == 0 || opaque == 0)
        fault(QStringLiteral("%1 (%2 px): %3 clear and %4 opaque pixels")
                  .arg(path)
                  .arg(img.width())
                  .arg(clear)
                  .arg(opaque));
    // Only the top left and bottom right corners are looked at, and one clear corner of the two is
    // enough.
    if (qAlpha(img.pixel(0, 0)) != 0 && qAlpha(img.pixel(img.width() - 1, img.height() - 1)) != 0)
        fault(QStringLiteral("%1 (%2 px): no transparent corner").arg(path).arg(img.width()));
}

std::map<QString, std::vector<QImage>> checkIcons(const QString& root)
{
    std::map<QString, std::vector<QImage>> icons;
    const QString dir = root + "/app/ui/icons/";
    for (const QString& n : kButtonIcons) {
        const QString path = dir + n + ".ico";
        const auto entries = icoDirectory(path);
        bool shape = entries.size() == 2;
        for (const IconEntry& e : entries)
            shape = shape && e.bits == 4 && e.colours == 16 && e.width == e.height;
        // The 32 pixel image must come first and the 16 pixel one second; renderSheet relies on
        // that order when it picks images 0 and 1. Testing shape first keeps entries[0] and
        // entries[1] from being read when the list is too short.
        if (!shape || entries[0].width != 32 || entries[1].width != 16)
            fault(path + ": want a 32 x 32 and a 16 x 16 image in 16 colours");
        icons[n] = loadIco(path);
        for (const QImage& img : icons[n])
            checkMask(path, img);
    }

    const QString program = dir + "copravo.ico";
    icons["copravo"] = loadIco(program);
    // Collected in file order and not sorted, unlike the QIcon sizes further down.
    std::vector<int> sizes;
    for (const QImage& img : icons["copravo"]) {
        sizes.push_back(img.width());
        if (img.width() != img.height())
            fault(program + ": image not square");
        checkMask(program, img);
    }
    if (sizes != kProgramIconSizes)
        fault(program + ": want the sizes 16, 24, 32, 48, 64, 72");
    // The window takes its icon through QIcon, which must see every size.
    std::vector<int> iconSizes;
    for (const QSize& s : QIcon(program).availableSizes())
        iconSizes.push_back(s.width());
    // Sorted so that only the set of sizes matters here, whatever order QIcon lists them in.
    std::sort(iconSizes.begin(), iconSizes.end());
    if (iconSizes != kProgramIconSizes)
        fault(program + ": QIcon does not offer all six sizes");

    QImage png(dir + "copravo.png");
    if (png.isNull() || (png.width() != 256 && png.width() != 128) || png.width() != png.height())
        fault("copravo.png: want a square 256 or 128 pixel image");
    else
        icons["copravo.png"] = {png.convertToFormat(QImage::Format_ARGB32)};

    QImageReader svg(dir + "copravo.svg");
    // Qt reads SVG only where its plugin is installed. Without it the file goes unchecked with no
    // fault, and the sheet just has no picture of it.
    if (QImageReader::supportedImageFormats().contains("svg")) {
        svg.setScaledSize(QSize(128, 128));
        QImage s = svg.read();
        if (s.isNull())
            fault("copravo.svg: " + svg.errorString());
        else
            icons["copravo.svg"] = {s.convertToFormat(QImage::Format_ARGB32)};
    }
    return icons;
}

// --- the contact sheet ------------------------------------------------------

QImage scaled(const QImage& img, int factor)
{
    // FastTransformation takes the nearest pixel and doesn't blend, so enlarged artwork keeps hard
    // pixel edges and its exact colours.
    return img.scaled(img.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// The face the control composes, one pixel per 15 twips, pieces stretched
// the way the control stretches them.
QImage face(const Skin& skin, const QString& prefix, int state, QSize size, bool pressed)
{
    // The four corners are drawn at their own size; the strips and the middle fill what a 3-pixel
    // border leaves. At 65 x 57 the middle is 59 x 51 and the top strip 59 x 3. A pressed face
    // swaps only the middle for a whendown bitmap and keeps the edges of the given state.
    QImage out(size, QImage::Format_RGB32);
    out.fill(QColor(0xE0, 0xE0, 0xE0));
    QPainter p(&out);
    auto piece = [&](const QString& name) {
        return skin.at(QStringLiteral("%1%2%3.bmp").arg(prefix, name).arg(state));
    };
    const int w = size.width(), h = size.height();
    const QImage inner =
        pressed ? skin.at(QStringLiteral("whendown%1.bmp").arg(kPrefixes.indexOf(prefix))) : piece("inner");
    p.drawImage(QRect(3, 3, w - 6, h - 6), inner);
    p.drawImage(QRect(3, 0, w - 6, 3), piece("up"));
    p.drawImage(QRect(3, h - 3, w - 6, 3), piece("down"));
    p.drawImage(QRect(0, 3, 3, h - 6), piece("left"));
    p.drawImage(QRect(w - 3, 3, 3, h - 6), piece("right"));
    p.drawImage(QPoint(0, 0), piece("tl"));
    p.drawImage(QPoint(w - 3, 0), piece("tr"));
    p.drawImage(QPoint(0, h - 3), piece("bl"));
    p.drawImage(QPoint(w - 3, h - 3), piece("br"));
    return out;
}

QImage checker(QSize s)
{
    QImage img(s, QImage::Format_RGB32);
    // Squares of 8 pixels: x / 8 + y / 8 is even for the white ones and odd for the grey.
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            img.setPixel(x, y, ((x / 8 + y / 8) % 2) ? 0xFFCCCCCC : 0xFFFFFFFF);
    return img;
}

// Draws labelled images left to right, wrapping at the sheet's width.
class Flow {
public:
    // Keeps a reference to the painter, which must outlive this object and be active at each
    // put().
    Flow(QPainter& p, int width) : m_p(p), m_width(width) {}
    void put(const QImage& img, const QString& label = QString())
    {
        // An image too wide even for an empty row is drawn there anyway: the second condition
        // keeps it from starting a new row with nothing in the old one.
        if (m_x + img.width() > m_width - 10 && m_x > 10)
            newRow();
        if (!label.isEmpty())
            m_p.drawText(m_x, m_y + 12, label);
        // The 18 pixels for a label are kept even without one, so the images of a row line up
        // along their tops.
        m_p.drawImage(m_x, m_y + 18, img);
        // Advances at least 60 pixels to leave room for the label over a narrow image. A 16-pixel
        // icon moves on by 74, a 195-pixel face by 209.
        m_x += std::max(img.width(), 60) + 14;
        m_rowHeight = std::max(m_rowHeight, img.height() + 18);
    }
    void newRow()
    {
        m_x = 10;
        m_y += m_rowHeight + 14;
        m_rowHeight = 0;
    }
    int bottom() const { return m_y + m_rowHeight; }

private:
    QPainter& m_p;
    int m_width;
    int m_x = 10, m_y = 10, m_rowHeight = 0;
};

QImage onChecker(const QImage& img)
{
    QImage bg = checker(img.size());
    // The temporary painter is gone at the end of this statement, so the image is no longer being
    // painted on when it is returned.
    QPainter(&bg).drawImage(0, 0, img);
    return bg;
}

// Needs a skin with every name in it, since it uses at(); icons may be missing, as they are looked
// up with find().
void renderSheet(const Skin& skin, const std::map<QString, std::vector<QImage>>& icons, const QString& out)
{
    QImage sheet(1500, 2400, QImage::Format_RGB32);
    sheet.fill(QColor(0xE0, 0xE0, 0xE0));
    QPainter p(&sheet);
    p.setPen(Qt::black);
    Flow flow(p, sheet.width());

    // Each style and state composed at the size of Copravo's buttons (65 x 57),
    // three times enlarged, then true size and as a wide flat button.
    const QStringList stateNames = {"blue", "yellow", "white", "pressed"};
    for (int s = 0; s < 3; ++s) {
        for (int st = 0; st < 4; ++st) {
            // Pressed is a fourth look but not a fourth set of files: it borrows the edges of
            // state 2 and lets face() change the middle.
            const int state = st == 3 ? 2 : st;
            const bool pressed = st == 3;
            flow.put(scaled(face(skin, kPrefixes[s], state, QSize(65, 57), pressed), 3),
                     QStringLiteral("%1 %2").arg(kPrefixes[s], stateNames[st]));
            // Room for the 65 x 57 face, a gap of 6 and the 157 x 27 one below it, which therefore
            // starts at y = 63.
            QImage pair(157, 57 + 6 + 27, QImage::Format_RGB32);
            pair.fill(QColor(0xE0, 0xE0, 0xE0));
            {
                QPainter q(&pair);
                q.drawImage(0, 0, face(skin, kPrefixes[s], state, QSize(65, 57), pressed));
                q.drawImage(0, 63, face(skin, kPrefixes[s], state, QSize(157, 27), pressed));
            }
            flow.put(pair);
        }
        flow.newRow();
    }
    // Every piece, eight times enlarged, one style and state a group.
    for (int s = 0; s < 3; ++s)
        for (int st = 0; st < 3; ++st) {
            // Measured first, because the image needs its size before anything is drawn. The step
            // of eight times the width plus 4 must stay the same in both loops, or pieces get cut
            // off or leave a gap; a 3-pixel corner takes 28.
            int w = 0, h = 0;
            for (const QString& piece : kPieces) {
                const QImage& img = skin.at(QStringLiteral("%1%2%3.bmp").arg(kPrefixes[s], piece).arg(st));
                w += img.width() * 8 + 4;
                h = std::max(h, img.height() * 8);
            }
            QImage group(w, h, QImage::Format_RGB32);
            group.fill(QColor(0xE0, 0xE0, 0xE0));
            QPainter q(&group);
            int x = 0;
            for (const QString& piece : kPieces) {
                const QImage& img = skin.at(QStringLiteral("%1%2%3.bmp").arg(kPrefixes[s], piece).arg(st));
                q.drawImage(x, 0, scaled(img, 8));
                x += img.width() * 8 + 4;
            }
            // The painter is finished before the group is handed on, as the inner blocks elsewhere
            // in this function do by scope.
            q.end();
            flow.put(group, QStringLiteral("%1 state %2").arg(kPrefixes[s]).arg(st));
        }
    flow.newRow();
    for (int s = 0; s < 3; ++s)
        flow.put(scaled(skin.at(QStringLiteral("whendown%1.bmp").arg(s)), 8), QStringLiteral("whendown%1").arg(s));
    flow.put(scaled(skin.at("toolbox.bmp"), 8), "toolbox");
    flow.put(skin.at("toolbox.bmp"));
    flow.newRow();

    // Button icons: 32 four times and 16 eight times on a checkerboard, then
    // true size on a silver button as the window shows them.
    for (const QString& n : kButtonIcons) {
        const auto it = icons.find(n);
        // Both sizes are used below, so an icon that lost an image in loading is passed over;
        // checkIcons or loadIco has already reported it.
        if (it == icons.end() || it->second.size() < 2)
            continue;
        flow.put(onChecker(scaled(it->second[0], 4)), n);
        flow.put(onChecker(scaled(it->second[1], 8)));
        QImage button = face(skin, "b", 2, QSize(65, 57), false);
        {
            QPainter q(&button);
            // x = 16 centres the 32-pixel picture on the 65-pixel face: (65 - 32) / 2, rounded
            // down.
            q.drawImage(16, 6, it->second[0]);
        }
        QImage pair(65, 57 + 6 + 16, QImage::Format_RGB32);
        pair.fill(QColor(0xE0, 0xE0, 0xE0));
        {
            QPainter q(&pair);
            q.drawImage(0, 0, button);
            q.drawImage(0, 63, it->second[1]);
            q.drawImage(24, 63, scaled(it->second[1], 1));
        }
        flow.put(pair);
    }
    flow.newRow();
    if (const auto it = icons.find("copravo"); it != icons.end()) {
        // Three passes over the same images: doubled on the checkerboard, true size on the sheet's
        // grey, and true size on the checkerboard.
        for (const QImage& img : it->second)
            flow.put(onChecker(scaled(img, 2)), QStringLiteral("%1 px").arg(img.width()));
        for (const QImage& img : it->second)
            flow.put(img);
        for (const QImage& img : it->second)
            flow.put(onChecker(img));
    }
    flow.newRow();
    for (const char* extra : {"copravo.png", "copravo.svg"})
        if (const auto e = icons.find(extra); e != icons.end())
            flow.put(onChecker(e->second[0]), QString::fromLatin1(extra));
    // Painting must be over before the sheet is copied. bottom() can still be called, as it uses
    // only the stored positions.
    p.end();
    // Cuts the unused space below the last row, leaving a margin of 20. The sheet doesn't grow, so
    // rows below 2400 pixels are not in the picture.
    if (!sheet.copy(0, 0, sheet.width(), std::min(sheet.height(), flow.bottom() + 20)).save(out))
        fault("cannot write " + out);
}

} // namespace

int main(int argc, char** argv)
{
    // Must exist before the checks start: QIcon and the text on the sheet need a running GUI
    // application object.
    QGuiApplication app(argc, argv);
    QString root = QStringLiteral(COPRAVO_SOURCE_DIR);
    QString sheet;
    bool wantSkin = true, wantIcons = true;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        // An option that takes a value matches only when one follows, so a trailing --root or
        // --sheet ends in the usage message and code 2, apart from the 1 that faults give.
        if (args[i] == "--root" && i + 1 < args.size())
            root = args[++i];
        else if (args[i] == "--sheet" && i + 1 < args.size())
            sheet = args[++i];
        else if (args[i] == "--skin-only")
            wantIcons = false;
        else if (args[i] == "--icons-only")
            wantSkin = false;
        else {
            std::fprintf(stderr,
                         "usage: copravo-artcheck [--root DIR] [--sheet OUT.png] [--skin-only | --icons-only]\n");
            return 2;
        }
    }
    const Skin skin = wantSkin ? checkSkin(root) : Skin();
    const auto icons = wantIcons ? checkIcons(root) : std::map<QString, std::vector<QImage>>();
    // With --icons-only the skin map is empty and at() would throw, so no sheet is drawn then.
    // With --skin-only it is drawn without the icons.
    if (!sheet.isEmpty() && wantSkin)
        renderSheet(skin, icons, sheet);
    if (g_faults)
        std::fprintf(stderr, "%d fault(s)\n", g_faults);
    return g_faults ? 1 : 0;
}
