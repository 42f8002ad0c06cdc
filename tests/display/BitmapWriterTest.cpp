/*
 * Checks picture files byte by byte: what bmpBytes lays out in memory and what writePictureFile
 * leaves on disk. The first two tests pin the header and the pixel rows with worked numbers; the
 * replacement test then takes bmpBytes as its reference for the file. knownPicture supplies a
 * black image with a few marked pixels, and readAll fetches a written file back. The file tests
 * use a temporary folder of their own, so its listing reveals leftovers.
 */
#include "display/BitmapWriter.h"

#include "display/ScanPicture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// Reads little-endian whatever the host's byte order. The pointer is unchecked, so offset + 4 must
// lie within the array; the size assertion ahead of the reads sees to that.
quint32 word32(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

quint16 word16(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

struct KnownPixel {
    int x, y;
    QRgb color;
};

// The corners carry the distinct bytes 1 to 12, so a flipped row order, a mirrored row or swapped
// channels put a wrong value at a checked offset.
const KnownPixel Known[] = {
    {0, 0, 0x010203},   {809, 0, 0x040506},   {0, 489, 0x070809},
    {809, 489, 0x0A0B0C}, {100, 200, 0xFF8000}, {5, 5, 0xFFFFFF},
};

QImage knownPicture()
{
    QImage image(810, 490, QImage::Format_RGB888);
    // A new QImage holds uninitialised memory, and the count of non-zero bytes needs the unlisted
    // pixels to be zero.
    image.fill(Qt::black);
    for (const KnownPixel& p : Known)
        image.setPixel(p.x, p.y, p.color);
    return image;
}

QByteArray readAll(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

TEST(BitmapWriter, HeaderOfThe810x490Picture)
{
    const QByteArray bmp = bmpBytes(ScanPicture().image());
    // 810 pixels take 2430 bytes, rounded up to 2432 by the four-byte row alignment; 2432 * 490 +
    // 54 = 1191734.
    ASSERT_EQ(bmp.size(), 1191734);
    EXPECT_EQ(bmp.left(2), QByteArray("BM"));
    EXPECT_EQ(word32(bmp, 2), 1191734u);
    EXPECT_EQ(word32(bmp, 6), 0u);
    EXPECT_EQ(word32(bmp, 10), 54u);
    EXPECT_EQ(word32(bmp, 14), 40u);
    EXPECT_EQ(word32(bmp, 18), 810u);
    EXPECT_EQ(word32(bmp, 22), 490u);
    EXPECT_EQ(word16(bmp, 26), 1u);
    EXPECT_EQ(word16(bmp, 28), 24u);
    EXPECT_EQ(word32(bmp, 30), 0u);
    EXPECT_EQ(word32(bmp, 34), 1191680u);
    for (int offset : {38, 42, 46, 50})
        EXPECT_EQ(word32(bmp, offset), 0u) << "offset " << offset;
}

TEST(BitmapWriter, RowsBottomUpInBlueGreenRedWithZeroPadding)
{
    const QImage image = knownPicture();
    const QByteArray bmp = bmpBytes(image);
    ASSERT_EQ(bmp.size(), 1191734);

    for (const KnownPixel& p : Known) {
        // The bottom row is stored first, so y counts down from 489. For (100, 200) this gives 54
        // + 289 * 2432 + 300 = 703202, the place of the blue byte.
        const int offset = 54 + (489 - p.y) * 2432 + 3 * p.x;
        SCOPED_TRACE(offset);
        EXPECT_EQ(quint8(bmp[offset]), qBlue(p.color));
        EXPECT_EQ(quint8(bmp[offset + 1]), qGreen(p.color));
        EXPECT_EQ(quint8(bmp[offset + 2]), qRed(p.color));
    }
    // Every byte that is not a known pixel is black or padding.
    int nonZero = 0;
    for (int i = 54; i < bmp.size(); ++i)
        nonZero += bmp[i] != 0;
    int expectedNonZero = 0;
    for (const KnownPixel& p : Known)
        expectedNonZero += (qRed(p.color) != 0) + (qGreen(p.color) != 0) + (qBlue(p.color) != 0);
    // Both sides come to 17: three bytes for each known pixel except (100, 200), whose blue is
    // zero.
    EXPECT_EQ(nonZero, expectedNonZero);

    // A white picture shows the padding: two zero bytes closing each 2432-byte row.
    QImage white(810, 490, QImage::Format_RGB888);
    white.fill(Qt::white);
    const QByteArray whiteBmp = bmpBytes(white);
    for (int row = 0; row < 490; ++row) {
        const int end = 54 + row * 2432;
        // The last colour byte of a row is 3 * 809 + 2 = 2429.
        ASSERT_EQ(quint8(whiteBmp[end + 2429]), 255) << "row " << row;
        ASSERT_EQ(whiteBmp[end + 2430], 0) << "row " << row;
        ASSERT_EQ(whiteBmp[end + 2431], 0) << "row " << row;
    }

    // Another pixel format of the same picture gives the same file.
    EXPECT_EQ(bmpBytes(image.convertToFormat(QImage::Format_RGB32)), bmp);
}

TEST(BitmapWriter, WritesTheBitmapReplacingAnExistingFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("copy.BMP"));
    {
        QFile old(name);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // Longer than the 1191734 bytes of the new bitmap, so an old tail left in place would fail
        // the comparison. The inner scope closes the file before it is written again.
        old.write(QByteArray(5000000, 'x'));
    }
    const QImage image = knownPicture();
    EXPECT_EQ(writePictureFile(image, name), QString());
    EXPECT_EQ(readAll(name), bmpBytes(image));
    // Only the picture is left in the folder, no temporary file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("copy.BMP")});
}

TEST(BitmapWriter, PngByExtensionInAnyCase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage image = knownPicture();
    for (const char* name : {"a.png", "b.PNG", "c.Png"}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_EQ(writePictureFile(image, path), QString());
        const QByteArray bytes = readAll(path);
        EXPECT_TRUE(bytes.startsWith("\x89PNG\r\n\x1a\n"));
        QImage loaded;
        ASSERT_TRUE(loaded.loadFromData(bytes, "PNG"));
        // PNG is lossless, but the loader may pick another pixel format, and QImage's comparison
        // takes the format into account.
        EXPECT_TRUE(loaded.convertToFormat(QImage::Format_RGB888) == image);
    }
    // A name that merely contains "png" is still a bitmap.
    const QString bmpName = dir.filePath(QStringLiteral("png.bmp"));
    EXPECT_EQ(writePictureFile(image, bmpName), QString());
    EXPECT_TRUE(readAll(bmpName).startsWith("BM"));
}

TEST(BitmapWriter, UnwritablePathGivesTheReasonAndLeavesNoFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"missing/copy.bmp", "missing/copy.png"}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(QString::fromLatin1(name));
        const QString error = writePictureFile(knownPicture(), path);
        QFile probe(path);
        // Opening the same path directly must fail as well; its error string is the reason that
        // the message has to end with.
        ASSERT_FALSE(probe.open(QIODevice::WriteOnly));
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
        EXPECT_TRUE(error.endsWith(probe.errorString())) << error.toStdString();
        EXPECT_FALSE(QFile::exists(path));
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    // A folder of that name is not replaced.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("copy.bmp")));
    const QString folder = dir.filePath(QStringLiteral("copy.bmp"));
    EXPECT_FALSE(writePictureFile(knownPicture(), folder).isEmpty());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("copy.bmp")});
}

} // namespace
