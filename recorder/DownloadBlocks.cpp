/*
 * Interprets record flags and block contents for a download, without reading from the device or
 * writing files. The flags give the kind, the kind and the convert choice give the block handling,
 * and the free functions below do the byte work. DownloadBlocks keeps the running counters:
 * start() must come first for each header, and the caller then counts each block after using it.
 */
#include "recorder/DownloadBlocks.h"

#include "display/ScanPicture.h"

#include <algorithm>

const QString KindMismatchText =
    QStringLiteral("File type doesn't match the list entry: nothing written!");

DownloadKind downloadKindOf(quint8 recordFlags)
{
    // Bit 5 is tested alone because in a recording bits 6 and 7 carry the rate code: 0xC0 is a
    // recording of rate code 3.
    if ((recordFlags & 0x20) == 0)
        return DownloadKind::Recording;
    switch (recordFlags & 0xE0) {
    case 0x20: return DownloadKind::Picture;
    case 0xE0: return DownloadKind::Text;
    default: return DownloadKind::Undefined;
    }
}

BlockHandling blockHandling(quint8 recordFlags, bool convert)
{
    switch (downloadKindOf(recordFlags)) {
    case DownloadKind::Text: return BlockHandling::ReverseWords;
    case DownloadKind::Picture: return convert ? BlockHandling::Picture : BlockHandling::Unchanged;
    case DownloadKind::Recording: return convert ? BlockHandling::Decode : BlockHandling::Unchanged;
    case DownloadKind::Undefined: break;
    }
    return BlockHandling::Unchanged;
}

bool headerMatchesRow(const FileListRow& row, quint8 recordFlags)
{
    const DownloadKind kind = downloadKindOf(recordFlags);
    switch (kind) {
    case DownloadKind::Undefined: return true;
    case DownloadKind::Text: return row.isText();
    case DownloadKind::Picture: return row.isPicture();
    case DownloadKind::Recording: break;
    }
    if (row.isText() || row.isPicture())
        return false;
    // Bit 5 is clear here, so the shift leaves just the rate code, 0 to 3. A negative row code
    // names no rate and accepts any.
    return row.rateCode() < 0 || row.rateCode() == (recordFlags >> 6);
}

QByteArray reverseWords(QByteArrayView data)
{
    QByteArray out(data.size(), Qt::Uninitialized);
    const qsizetype whole = data.size() - data.size() % 4;
    // i ^ 3 swaps places 0 with 3 and 1 with 2 inside each word, so applying the function twice
    // gives whole words back.
    for (qsizetype i = 0; i < whole; ++i)
        out[i] = data[i ^ 3];
    // With 6 bytes, places 4 and 5 change places; i ^ 3 would read past the end there.
    for (qsizetype i = whole; i < data.size(); ++i)
        out[i] = data[data.size() - 1 - (i - whole)];
    return out;
}

qsizetype textEnd(QByteArrayView words)
{
    qsizetype end = words.size();
    // Stops at the last other byte, so fill bytes inside the text are kept.
    while (end > 0 && quint8(words[end - 1]) == TextFillByte)
        --end;
    return end;
}

int pictureColumnOffset(int c, quint8 recordFlags)
{
    // Tested first, so this layout wins if both bits are set. Column 4 starts at 2048 here and in
    // the halves layout, at 1920 in the plain one.
    if (recordFlags & 0x04)
        return c * (PictureColumnBytes + 32);
    if (recordFlags & 0x01)
        return c * PictureColumnBytes + (c >= 4 ? 128 : 0);
    return c * PictureColumnBytes;
}

void drawPictureBlock(ScanPicture& picture, quint32 firstColumn, QByteArrayView block,
                      quint8 recordFlags)
{
    for (int c = 0; c < PictureColumnsPerBlock; ++c) {
        // Summed in 64 bits, so a very large firstColumn cannot wrap round to the left edge.
        const quint64 x = quint64(firstColumn) + c + 4;
        if (x >= quint64(ScanPicture::Width))
            return;
        const int offset = pictureColumnOffset(c, recordFlags);
        for (int k = 0; k < PictureColumnBytes && offset + k < block.size(); ++k)
            picture.drawPixel(int(x), (k ^ 3) + ScanPicture::Margin,
                              static_cast<quint8>(block[offset + k]));
    }
}

std::optional<QString> compressionRateText(quint64 outputBytes, quint32 blockCounter,
                                           const QLocale& locale)
{
    if (blockCounter == 0)
        return std::nullopt;
    // One block counts 16 units, 4096 bytes; 8192 bytes of output from it give 2.000.
    const double rate = double(outputBytes) / (double(blockCounter) * 256.0);
    // A locale that already leaves the separators out is used as it is: a download asks once a
    // block, and changing a locale's options makes a copy of it.
    if (locale.numberOptions().testFlag(QLocale::OmitGroupSeparator))
        return QStringLiteral("Compression Rate: ") + locale.toString(rate, 'f', 3);
    QLocale plain = locale;
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    return QStringLiteral("Compression Rate: ") + plain.toString(rate, 'f', 3);
}

void DownloadBlocks::start(const RecorderProtocol::FileHeader& header)
{
    // The output byte count is not touched here; takeHeader() clears it with resetOutput().
    header_ = header;
    blockCounter_ = 0;
    pictureColumn_ = 0;
}

int DownloadBlocks::progressPercent() const
{
    if (header_.announcedLength == 0)
        return -1;
    // Multiplied in 64 bits to avoid overflow. The last block can overshoot: for a length of 20
    // the counter goes 16, 32, so 80 percent is followed by 160, cut to 100.
    const quint64 percent = quint64(blockCounter_) * 100 / header_.announcedLength;
    return int(std::min<quint64>(percent, 100));
}
