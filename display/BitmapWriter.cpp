/*
 * Encodes a picture and puts it on disk through PlacedFile. bmpBytes() builds a complete 24-bit
 * bitmap in memory; writePictureFile() uses it for .bmp and for endings Qt cannot encode, and
 * leaves the others to Qt. The file is opened, written and then either committed or cancelled.
 */
#include "display/BitmapWriter.h"

#include "files/PlacedFile.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QtEndian>

namespace {

void put16(uchar* at, int value)
{
    qToLittleEndian(static_cast<quint16>(value), at);
}

// Low byte first on any host. The target needs no alignment, which matters for fields at offsets
// such as 2 and 10.
void put32(uchar* at, qint64 value)
{
    qToLittleEndian(static_cast<quint32>(value), at);
}

} // namespace

QByteArray bmpBytes(const QImage& picture)
{
    constexpr int HeaderSize = 54;
    constexpr int InfoHeaderSize = 40;

    const QImage rgb = picture.format() == QImage::Format_RGB888
        ? picture
        : picture.convertToFormat(QImage::Format_RGB888);
    const int width = rgb.width();
    const int height = rgb.height();
    // Rounds up to a multiple of 4: a width of 810 gives 2430 bytes, padded to 2432. The 64-bit
    // arithmetic keeps wide pictures from overflowing.
    const qint64 rowSize = (3 * qint64(width) + 3) / 4 * 4;
    const qint64 dataSize = rowSize * height;

    // Zero-filled, so row padding and the header fields not set below need no writes.
    QByteArray bytes(HeaderSize + dataSize, '\0');
    auto* out = reinterpret_cast<uchar*>(bytes.data());
    out[0] = 'B';
    out[1] = 'M';
    put32(out + 2, HeaderSize + dataSize);
    put32(out + 10, HeaderSize);
    put32(out + 14, InfoHeaderSize);
    put32(out + 18, width);
    put32(out + 22, height);  // positive: the bottom row comes first
    put16(out + 26, 1);       // planes
    put16(out + 28, 24);      // bits per pixel
    put32(out + 34, dataSize);
    // Compression, resolution and the colour counts stay 0.

    for (int y = 0; y < height; ++y) {
        const uchar* source = rgb.constScanLine(y);
        // Flips the rows: with a height of 490, y = 0 lands 489 rows after the header and y = 489
        // directly behind it.
        uchar* row = out + HeaderSize + (height - 1 - y) * rowSize;
        for (int x = 0; x < width; ++x) {
            row[3 * x] = source[3 * x + 2];
            row[3 * x + 1] = source[3 * x + 1];
            row[3 * x + 2] = source[3 * x];
        }
    }
    return bytes;
}

QString writePictureFile(const QImage& picture, const QString& fileName)
{
    PlacedFile file(fileName);
    if (!file.open())
        return file.errorText();

    bool written = false;
    // Our own writer keeps the bitmap's exact layout; other endings go to Qt's encoder for them.
    const QByteArray suffix = QFileInfo(fileName).suffix().toLower().toLatin1();
    // Qt lists its formats in lower case, hence the lowered suffix. A name without an ending
    // matches none and becomes a bitmap.
    if (suffix != "bmp" && QImageWriter::supportedImageFormats().contains(suffix)) {
        written = picture.save(&file, suffix.constData());
    } else {
        const QByteArray bytes = bmpBytes(picture);
        written = file.write(bytes) == bytes.size();
    }
    if (!written) {
        file.cancel();
        // An encoder can fail without any file error, so an empty error text gets a general
        // reason.
        return file.errorText().isEmpty()
            ? PlacedFile::cannotWriteText(fileName, QStringLiteral("The picture could not be encoded."))
            : file.errorText();
    }
    if (!file.commit())
        return file.errorText();
    return {};
}
