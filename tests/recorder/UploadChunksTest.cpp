/*
 * Checks how a file is cut into upload chunks and in which order they are sent and acknowledged. A
 * chunk has 260 bytes: a four-byte offset, then 256 bytes of data in reversed groups of four. The
 * expected chunks are built here independently of the code under test, and readAll takes an
 * UploadChunkReader through open, length and nextChunk until atEnd. The reader fixes the length
 * when it opens, so later tests change the file between calls to see that this is noticed.
 */
#include "recorder/RecorderProtocol.h"
#include "recorder/UploadChunkReader.h"
#include "recorder/UploadChunks.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The i / 256 term makes the chunks differ. 13 * 256 is a multiple of 256, so without it the
// pattern would repeat in each chunk and data read from the wrong offset would still match. With
// it, byte 0 is 0 and byte 256 is 1.
QByteArray fileBytes(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 13 + i / 256) & 0xFF);
    return bytes;
}

// The chunk written out by hand: offset, then each group of four file bytes reversed.
QByteArray expectedChunk(const QByteArray& file, quint32 offset)
{
    QByteArray chunk = le32(offset);
    for (int g = 0; g < 64; ++g) {
        for (int j = 3; j >= 0; --j) {
            // With 300 bytes and offset 256, group 10 ends at 256 + 40 + 3 = 299, the last byte,
            // and group 11 is filler. The position has 64 bits so that it cannot wrap for offsets
            // near the 32-bit limit.
            const qint64 at = qint64(offset) + g * 4 + j;
            chunk.append(at < file.size() ? file[at] : '\xFF');
        }
    }
    return chunk;
}

std::vector<QByteArray> readAll(const QString& path, quint32* length = nullptr)
{
    UploadChunkReader reader(path);
    EXPECT_TRUE(reader.open()) << reader.errorString().toStdString();
    if (length)
        *length = reader.length();
    std::vector<QByteArray> chunks;
    while (!reader.atEnd()) {
        const auto chunk = reader.nextChunk();
        EXPECT_TRUE(chunk.has_value()) << reader.errorString().toStdString();
        // EXPECT_TRUE carries on after a failure, so this break keeps an empty optional from being
        // read and the loop from running on if atEnd never comes.
        if (!chunk)
            break;
        chunks.push_back(*chunk);
    }
    // Asking again past the end must give nothing, not a chunk of pure filler.
    EXPECT_FALSE(reader.nextChunk().has_value());
    return chunks;
}

// Only the end of the whole path counts, case included: a folder in lower case does no harm, a
// folder ending in .HEX does not help, and a trailing space spoils the match. A bare .HEX passes.
TEST(UploadChunks, OnlyUpperCaseHexQualifies)
{
    const struct {
        const char* path;
        bool ok;
    } cases[] = {
        {"/data/rec/File1_0Hz.HEX", true}, {"A.HEX", true},          {".HEX", true},
        {"/data/x.hex/File.HEX", true},    {"/data/rec/file.hex", false},
        {"file.Hex", false},               {"file.HEx", false},       {"file.HEX.bak", false},
        {"fileHEX", false},                {"/data/x.HEX/file", false}, {"", false},
        {"file.HEX ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(isUploadFileName(QString::fromLatin1(c.path)), c.ok);
    }
}

TEST(UploadChunks, ChunksOfWholeFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Sizes with no chunk, with whole groups of 1024, with a short last chunk, and with 5 and 1027
    // a last group of fewer than four bytes.
    for (int size : {0, 300, 1024, 2048, 5, 1027}) {
        SCOPED_TRACE(size);
        const QByteArray file = fileBytes(size);
        const QString path = writeFile(dir.filePath(QStringLiteral("f%1.HEX").arg(size)), file);
        // Starts at a value that none of the sizes has, so a length that was never set is noticed
        // for the empty file too.
        quint32 length = 99;
        const std::vector<QByteArray> chunks = readAll(path, &length);
        EXPECT_EQ(length, quint32(size));
        EXPECT_EQ(RecorderProtocol::uploadStartCommand(length).mid(2), le32(quint32(size)));
        // Rounds up: 0 gives 0 chunks, 300 gives 2 and 1027 gives 5.
        ASSERT_EQ(chunks.size(), size_t((size + 255) / 256));
        for (size_t k = 0; k < chunks.size(); ++k) {
            EXPECT_EQ(chunks[k].size(), 260);
            EXPECT_EQ(chunks[k], expectedChunk(file, quint32(k * 256))) << "chunk " << k;
        }
    }
}

TEST(UploadChunks, ShortLastChunkIsFilledWithFF)
{
    const QByteArray file = fileBytes(300);
    const QByteArray second = uploadChunk(256, QByteArrayView(file).sliced(256));
    // 256 is 0x100, written low byte first. The explicit length is needed because the literal
    // holds zero bytes.
    EXPECT_EQ(second.left(4), QByteArray("\x00\x01\x00\x00", 4));
    // 44 file bytes, then 212 positions of 0xFF.
    EXPECT_EQ(second.mid(4 + 44), QByteArray(212, '\xFF'));
    // Starting from an empty QByteArray makes each + append a byte; adding the chars directly
    // would sum them as integers.
    EXPECT_EQ(second.mid(4, 4), QByteArray() + file[259] + file[258] + file[257] + file[256]);

    // Five remaining bytes: 3, 2, 1, 0, then FF FF FF and byte 4.
    const QByteArray five("\x10\x11\x12\x13\x14", 5);
    // The filler goes in before the group is reversed, which is why the fifth byte lands behind
    // three 0xFF instead of in front of them.
    const QByteArray chunk = uploadChunk(0x01020304, five);
    EXPECT_EQ(chunk.left(12), QByteArray("\x04\x03\x02\x01\x13\x12\x11\x10\xFF\xFF\xFF\x14", 12));
    EXPECT_EQ(chunk.mid(12), QByteArray(248, '\xFF'));
    EXPECT_EQ(uploadChunk(0, {}), QByteArray(4, '\0') + QByteArray(256, '\xFF'));
    // More than 256 bytes given: only the first 256 are used.
    EXPECT_EQ(uploadChunk(0, fileBytes(600)), expectedChunk(fileBytes(256), 0));
}

TEST(UploadChunks, AcknowledgementsOneEvery1024BytesLastShortGroupNotAwaited)
{
    using S = UploadStep;
    const auto ack = [](quint32 o) { return S{S::AwaitAcknowledgement, o}; };
    const auto send = [](quint32 o) { return S{S::SendChunk, o}; };
    const auto finish = [](quint32 o) { return S{S::Finish, o}; };
    // Even an empty file waits for one acknowledgement before it finishes.
    EXPECT_EQ(uploadSteps(0), (std::vector<S>{ack(0), finish(0)}));
    // Finish carries the offset after the last full-sized chunk, 512 here and not 300. The two
    // chunks do not fill a group of 1024, so no second acknowledgement is awaited.
    EXPECT_EQ(uploadSteps(300), (std::vector<S>{ack(0), send(0), send(256), finish(512)}));
    EXPECT_EQ(uploadSteps(1024), (std::vector<S>{ack(0), send(0), send(256), send(512), send(768),
                                                 ack(1024), finish(1024)}));
    EXPECT_EQ(uploadSteps(2048),
              (std::vector<S>{ack(0), send(0), send(256), send(512), send(768), ack(1024),
                              send(1024), send(1280), send(1536), send(1792), ack(2048),
                              finish(2048)}));
    EXPECT_EQ(uploadSteps(1025), (std::vector<S>{ack(0), send(0), send(256), send(512), send(768),
                                                 ack(1024), send(1024), finish(1280)}));
}

TEST(UploadChunks, ProgressBeforeEachChunk)
{
    EXPECT_EQ(uploadProgress(0, 300), 0);
    // 256 * 100 / 300 is 85.3, rounded down.
    EXPECT_EQ(uploadProgress(256, 300), 85);
    EXPECT_EQ(uploadProgress(768, 1024), 75);   // stays below 100 at the end
    // A length of zero must not lead to a division by zero.
    EXPECT_EQ(uploadProgress(0, 0), 0);
    // The offset times 100 does not fit in 32 bits, so the product needs a wider type. The share
    // is just below one and must round down to 99.
    EXPECT_EQ(uploadProgress(0xFFFFFF00u, 0xFFFFFFFFu), 99);
}

TEST(UploadChunks, ReaderReportsMissingAndShrunkFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    UploadChunkReader missing(dir.filePath(QStringLiteral("none.HEX")));
    EXPECT_FALSE(missing.open());
    EXPECT_TRUE(missing.errorString().contains(QLatin1String("none.HEX")));
    // A reader that failed to open must still answer nextChunk, with nothing.
    EXPECT_FALSE(missing.nextChunk().has_value());

    const QString path = writeFile(dir.filePath(QStringLiteral("s.HEX")), fileBytes(1000));
    UploadChunkReader reader(path);
    ASSERT_TRUE(reader.open());
    EXPECT_EQ(reader.length(), 1000u);
    ASSERT_TRUE(reader.nextChunk().has_value());
    EXPECT_EQ(reader.offset(), 256u);
    // The file is cut short after the length was announced: an error, not filler as data.
    writeFile(path, fileBytes(300));
    EXPECT_FALSE(reader.nextChunk().has_value());   // 44 of 256 bytes left
    EXPECT_FALSE(reader.errorString().isEmpty());
}

// The start command's length field holds 4 GiB less one byte: that much goes, one byte more is
// refused with the true limit named.
TEST(UploadChunks, ReaderTakesTheLongestFileTheLengthFieldHolds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        // The first size is the largest value of an unsigned 32-bit field, the second the smallest
        // that no longer fits.
        qint64 size;
        bool accepted;
    } cases[] = {{0xFFFFFFFFLL, true}, {0x100000000LL, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // Sparse: no disk space is taken for the bytes nobody reads.
        QFile file(dir.filePath(QStringLiteral("big.HEX")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_TRUE(file.resize(c.size));
        file.close();
        UploadChunkReader reader(file.fileName());
        EXPECT_EQ(reader.open(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(reader.length(), 0xFFFFFFFFu);
        } else {
            // The text must name both the limit, 4294967295, and the size of the file, 4294967296.
            EXPECT_TRUE(reader.errorString().contains(QLatin1String("4294967295"))) << reader.errorString().toStdString();
            EXPECT_TRUE(reader.errorString().contains(QLatin1String("4294967296"))) << reader.errorString().toStdString();
            // This file is exactly 4 GiB, so such a wording would be untrue.
            EXPECT_FALSE(reader.errorString().contains(QLatin1String("larger than 4 GiB")));
        }
    }
}

// After the last chunk the file must still be what went out; a file rewritten meanwhile is named.
TEST(UploadChunks, ReaderNoticesAFileThatChangedWhileItWasSent)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray original = fileBytes(3000);
    QByteArray sameSize = original;
    // XOR with a nonzero value is sure to change the byte. Byte 100 lies in the first chunk, so
    // the later chunks read the same as before and neither they nor the size give the change away.
    sameSize[100] = char(sameSize.at(100) ^ 0x5A);   // in the chunk already read
    const struct {
        const char* name;
        QByteArray after;   // the file's content once the last chunk is read; empty: untouched
        bool unchanged;
    } cases[] = {
        {"untouched", {}, true},
        {"a byte already sent other, same size", sameSize, false},
        {"grown", original + QByteArray(100, 'g'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeFile(dir.filePath(QStringLiteral("t.HEX")), original);
        UploadChunkReader reader(path);
        ASSERT_TRUE(reader.open());
        ASSERT_TRUE(reader.nextChunk().has_value());
        // Changed once part of it is sent: what went out is a mix.
        if (!c.after.isEmpty())
            writeFile(path, c.after);
        // The reads must succeed even for the grown file, since the reader stops at the 3000 bytes
        // it found on opening. The change is reported by the check that follows the last chunk.
        while (!reader.atEnd())
            ASSERT_TRUE(reader.nextChunk().has_value()) << reader.errorString().toStdString();
        EXPECT_EQ(reader.unchangedSinceOpen(), c.unchanged);
        if (!c.unchanged) {
            EXPECT_TRUE(reader.errorString().contains(QLatin1String("t.HEX")));
            EXPECT_TRUE(reader.errorString().contains(QLatin1String("changed while it was sent")));
        }
    }
}

} // namespace
