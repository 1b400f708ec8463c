// Renders the program icon from its drawings in tools/icon/ into what the
// window and the desktop take: app/ui/icons/copravo.ico (16, 24, 32, 48, 64
// and 72 pixels, 32-bit with alpha), copravo.png (256 pixels) and a copy of
// the drawing as copravo.svg. Run by hand after changing a drawing:
//
//   build/bin/copravo-gen-icon [--root DIR]
//
// The smallest sizes come from a drawing of their own: scaled down, the
// full picture's thin strokes and text lines blur into a grey smudge.

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QtEndian>

#include <cstdio>
#include <vector>

namespace {

QImage render(const QString& svg, int size)
{
    QImageReader r(svg, "svg");
    r.setScaledSize(QSize(size, size));
    QImage img = r.read();
    if (img.isNull()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(svg), qPrintable(r.errorString()));
        return img;
    }
    return img.convertToFormat(QImage::Format_ARGB32);
}

void put16(QByteArray& b, quint16 v)
{
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
}

void put32(QByteArray& b, quint32 v)
{
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}

// One icon image: BITMAPINFOHEADER with doubled height, straight-alpha BGRA
// rows bottom-up, then the AND mask for readers that ignore alpha.
QByteArray iconImage(const QImage& img)
{
    const int w = img.width(), h = img.height();
    const int maskStride = ((w + 31) / 32) * 4;
    QByteArray b;
    put32(b, 40);
    put32(b, quint32(w));
    put32(b, quint32(h * 2));
    put16(b, 1);
    put16(b, 32);
    put32(b, 0);
    put32(b, quint32(w * h * 4 + maskStride * h));
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x) {
            const QRgb p = img.pixel(x, y);
            const char bgra[4] = {char(qBlue(p)), char(qGreen(p)), char(qRed(p)), char(qAlpha(p))};
            b.append(bgra, 4);
        }
    for (int y = h - 1; y >= 0; --y) {
        QByteArray line(maskStride, '\0');
        for (int x = 0; x < w; ++x)
            if (qAlpha(img.pixel(x, y)) < 128)
                line[x / 8] = char(uchar(line[x / 8]) | (0x80 >> (x % 8)));
        b.append(line);
    }
    return b;
}

QByteArray iconFile(const std::vector<QImage>& images)
{
    QByteArray head, data;
    put16(head, 0);
    put16(head, 1);
    put16(head, quint16(images.size()));
    const int offset0 = 6 + 16 * int(images.size());
    for (const QImage& img : images) {
        const QByteArray blob = iconImage(img);
        head.append(char(img.width() % 256));
        head.append(char(img.height() % 256));
        head.append('\0'); // no palette
        head.append('\0');
        put16(head, 1);
        put16(head, 32);
        put32(head, quint32(blob.size()));
        put32(head, quint32(offset0 + data.size()));
        data.append(blob);
    }
    return head + data;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(f.errorString()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QString root = QStringLiteral(COPRAVO_SOURCE_DIR);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == "--root")
        root = args[2];
    else if (args.size() != 1) {
        std::fprintf(stderr, "usage: copravo-gen-icon [--root DIR]\n");
        return 2;
    }
    if (!QImageReader::supportedImageFormats().contains("svg")) {
        std::fprintf(stderr, "Qt has no SVG image plugin here (Debian: libqt6svg6)\n");
        return 1;
    }
    const QString full = root + "/tools/icon/copravo.svg";
    const QString small = root + "/tools/icon/copravo-small.svg";
    const QString out = root + "/app/ui/icons/";

    std::vector<QImage> images;
    for (int size : {16, 24, 32, 48, 64, 72}) {
        QImage img = render(size <= 24 ? small : full, size);
        if (img.isNull())
            return 1;
        images.push_back(img);
    }
    const QImage big = render(full, 256);
    QFile svg(full);
    if (big.isNull() || !svg.open(QIODevice::ReadOnly))
        return 1;
    if (!writeFile(out + "copravo.ico", iconFile(images)) || !big.save(out + "copravo.png", "png")
        || !writeFile(out + "copravo.svg", svg.readAll()))
        return 1;
    std::printf("copravo.ico, copravo.png and copravo.svg written to %s\n", qPrintable(out));
    return 0;
}
