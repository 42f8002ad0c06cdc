/*
 * Writes ramps of known samples in the four output formats and checks the files from outside: WAVs
 * through libsndfile, SigMF pairs through their raw bytes, their JSON and RecordingSamples. A
 * shared helper opens a PlacedFile under the output's primary name, then calls begin, append and
 * finish in that order. Injected faults show what is left in the folder when a write, flush, sync
 * or rename fails. The remaining tests cover how file names follow from target and format, and
 * what the auxi chunk holds for a frequency beyond its field.
 */
#include "recording/AuxiChunk.h"
#include "recording/PcmSamples.h"
#include "recording/RecordingOutput.h"
#include "recording/RecordingSamples.h"
#include "support/FileFault.h"
#include "support/TestSupport.h"

#include "support/SndfileReader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using Format = RecordingOutput::Format;

constexpr quint32 Rate = 81920;
constexpr qint64 Centre = 7074000;

// Frames of `bytesPerSample` samples: a ramp between -peak and +peak, with the peak itself on
// the left of the first frame and its negative on the right of the second.
QByteArray rampFrames(int bytesPerSample, qint32 peak, int count)
{
    QByteArray bytes;
    // Appends the low bytes of the value, little end first. That keeps the sign as long as the
    // value fits the width: -1 at 3 bytes is FF FF FF.
    const auto put = [&](qint32 value) {
        uchar le[4];
        qToLittleEndian(value, le);
        bytes.append(reinterpret_cast<const char*>(le), bytesPerSample);
    };
    for (int i = 0; i < count; ++i) {
        // The product needs 64 bits: 0x7FFFFFFF x 96 does not fit in 32. Past the first frame the
        // left side reaches at most 96/97 of the peak, so the peak itself stands in one place.
        // Left and right have opposite signs and different periods, so swapped channels would
        // show.
        const qint32 left = i == 0 ? peak : qint32(qint64(peak) * (i % 97) / 97);
        const qint32 right = i == 1 ? -peak : qint32(-qint64(peak) * (i % 89) / 89);
        put(left);
        put(right);
    }
    return bytes;
}

// The samples as integers scaled to 32 bits whatever their stored width, the form in which
// libsndfile and a 32-bit SigMF dataset are compared. Bytes at the end that do not make a whole
// sample are dropped.
std::vector<qint32> samplesAtFullScale(const QByteArray& frames, int bytesPerSample)
{
    std::vector<qint32> out;
    for (qsizetype at = 0; at + bytesPerSample <= frames.size(); at += bytesPerSample)
        out.push_back(pcmSampleAtFullScale(reinterpret_cast<const uchar*>(frames.constData()) + at, bytesPerSample));
    return out;
}

// What a run of writeThrough came to. If a step before finish fails, the members keep these
// defaults, so finished is false and there is neither shift nor name.
struct Written {
    bool finished = false;
    std::optional<int> shift;
    QString mainName;
};

// Writes the frames as one recording and reports the outcome. A lowered maxChunkSize brings about
// RF64 without gigabytes of samples. Both the file and the output are gone when this returns, so a
// caller that lists the folder afterwards sees what their clean-up left.
Written writeThrough(const QString& target, const RecordingOutput::Settings& settings, int bytesPerSample,
                     const QByteArray& frames, quint64 maxChunkSize = WavMaxChunkSize)
{
    PlacedFile primary(RecordingOutput::primaryName(target, settings.format));
    RecordingOutput out(primary, settings);
    Written written;
    // The order matters: the file has to be open before begin, and the || keeps begin from running
    // if it is not.
    if (!primary.open() || !out.begin(Rate, bytesPerSample))
        return written;
    // In two pieces, as blocks arrive.
    const qsizetype half = frames.size() / (4 * bytesPerSample) * (2 * bytesPerSample);
    // The split falls between two frames: a frame is 2 x bytesPerSample bytes, and the halving
    // rounds down to whole frames. For 1000 frames of 24 bits that is 6000 / 12 x 6 = 3000 bytes,
    // or 500 frames.
    if (!out.append(reinterpret_cast<const uchar*>(frames.constData()), half)
        || !out.append(reinterpret_cast<const uchar*>(frames.constData()) + half, frames.size() - half)) {
        return written;
    }
    written.finished = out.finish(maxChunkSize);
    // Asked after finish, because the shift depends on the largest sample of the whole recording.
    written.shift = out.wav16Shift();
    written.mainName = out.mainName();
    return written;
}

TEST(RecordingOutput, EachFormatAsAnIndependentReaderSeesIt)
{
    struct Case {
        const char* name;
        Format format;
        int bytesPerSample;
        qint32 peak;
        bool auxi;
        quint64 maxChunkSize;
        // The number of bits the samples are moved right to fit 16 bits; empty for the formats
        // that keep their full width.
        std::optional<int> shift;   // Wav16, Sigmf16
        std::optional<bool> rf64 = {};   // by default: whenever the limit is lowered
    };
    // The RIFF size of 1000 frames of 16-bit samples: 44 + 4000 - 8. A file of exactly the
    // largest size a RIFF header states stays RIFF; one byte more is RF64.
    constexpr quint64 Riff16 = 4036;
    // The expected shift is the smallest that brings the peak down to 32767 or less: 32767 needs
    // 0, 32768 needs 1 (16384), 8388607 needs 8 and 0x7FFFFFFF needs 16. In the case of 32768 the
    // negative peak would fit as it is, so the positive one decides. The two cases at the RIFF
    // limit differ by one byte of the limit, not of the file, and state their rf64 because the
    // default rule would not fit the first.
    const Case cases[] = {
        {"wav, 24 bits", Format::Wav, 3, (1 << 23) - 1, false, WavMaxChunkSize, {}},
        {"wav, 32 bits, auxi", Format::Wav, 4, 0x7FFFFFFF, true, WavMaxChunkSize, {}},
        {"wav, 32 bits, auxi, RF64", Format::Wav, 4, 0x12345678, true, 1000, {}},
        {"wav16, a peak that just fits", Format::Wav16, 4, 32767, false, WavMaxChunkSize, 0},
        {"wav16, a peak one over", Format::Wav16, 4, 32768, false, WavMaxChunkSize, 1},
        {"wav16, full scale 24 bits", Format::Wav16, 3, (1 << 23) - 1, false, WavMaxChunkSize, 8},
        {"wav16, RF64", Format::Wav16, 4, 0x7FFFFFFF, false, 1000, 16},
        {"wav16, RIFF size at the limit", Format::Wav16, 4, 32767, false, Riff16, 0, false},
        {"wav16, RIFF size one past the limit", Format::Wav16, 4, 32767, false, Riff16 - 1, 0, true},
        {"sigmf, 24 bits", Format::Sigmf, 3, (1 << 23) - 1, false, WavMaxChunkSize, {}},
        {"sigmf, 32 bits", Format::Sigmf, 4, -0x7FFFFFFF, false, WavMaxChunkSize, {}},
        {"sigmf16, full scale 24 bits", Format::Sigmf16, 3, (1 << 23) - 1, false, WavMaxChunkSize, 8},
        {"sigmf16, a peak one over", Format::Sigmf16, 4, 32768, false, WavMaxChunkSize, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString target = dir.filePath(RecordingOutput::isSigmf(c.format) ? QStringLiteral("rec.sigmf-meta")
                                                                                : QStringLiteral("rec.WAV"));
        const QByteArray frames = rampFrames(c.bytesPerSample, c.peak, 1000);
        RecordingOutput::Settings settings;
        settings.format = c.format;
        settings.auxi = c.auxi;
        settings.centreFrequency = Centre;
        settings.description = QStringLiteral("   2 B1     92   7,074,000");
        const Written written = writeThrough(target, settings, c.bytesPerSample, frames, c.maxChunkSize);
        ASSERT_TRUE(written.finished);
        // The main name of a SigMF pair is the metadata, although the primary file, the one opened
        // first, is the dataset.
        EXPECT_EQ(written.mainName, target);
        EXPECT_EQ(written.shift, c.shift);
        QStringList expectedFiles;
        for (const QString& name : RecordingOutput::fileNames(target, c.format))
            expectedFiles.append(QFileInfo(name).fileName());
        // fileNames gives the order of writing; the folder listing is compared in sorted order. An
        // exact match also shows that no temporary file is left.
        expectedFiles.sort();
        EXPECT_EQ(folderEntries(dir.path()), expectedFiles);

        const std::vector<qint32> full = samplesAtFullScale(frames, c.bytesPerSample);
        // The samples as a 16-bit output holds them.
        std::vector<qint32> shifted;
        // Without a shift the loop does not run and the list stays empty. The samples are taken at
        // their own width here, not at full scale, and >> rounds towards minus infinity: -3 >> 1
        // is -2.
        for (size_t i = 0; c.shift && i < full.size(); ++i)
            shifted.push_back(pcmSample(reinterpret_cast<const uchar*>(frames.constData()) + i * size_t(c.bytesPerSample),
                                        c.bytesPerSample)
                              >> *c.shift);
        if (RecordingOutput::isSigmf(c.format)) {
            const bool sixteen = c.format == Format::Sigmf16;
            const QByteArray data = contentOf(dir.filePath(QStringLiteral("rec.sigmf-data")));
            std::vector<qint32> read;
            // SigMF has no 24-bit samples here: a 24-bit source is widened to 32 bits, so 8388607
            // is read back as 8388607 x 256.
            const int width = sixteen ? 2 : 4;
            for (qsizetype at = 0; at + width <= data.size(); at += width)
                read.push_back(sixteen ? qFromLittleEndian<qint16>(data.constData() + at)
                                       : qFromLittleEndian<qint32>(data.constData() + at));
            EXPECT_EQ(read, sixteen ? shifted : full);
            // And as the program reads any recording: full scale 1.0.
            RecordingSamples back;
            ASSERT_TRUE(back.open(target)) << back.errorString().toStdString();
            EXPECT_EQ(back.count(), 1000);
            EXPECT_EQ(back.rate(), double(Rate));
            EXPECT_EQ(back.centre(), double(Centre));
            IqSample first;
            ASSERT_EQ(back.samples(0, 1, &first), 1);
            // The first sample is the left peak. For a peak of 32768 the shift of 1 leaves 16384,
            // which reads as 16384 / 32768 = 0.5: the shift is not undone on reading.
            EXPECT_FLOAT_EQ(first.real(), float(read[0]) / (sixteen ? 32768.0f : 2147483648.0f));
            QJsonParseError error{};
            const QJsonObject root = QJsonDocument::fromJson(contentOf(target), &error).object();
            ASSERT_EQ(error.error, QJsonParseError::NoError);
            const QJsonObject global = root.value(QStringLiteral("global")).toObject();
            EXPECT_EQ(global.value(QStringLiteral("core:datatype")).toString(),
                      sixteen ? QStringLiteral("ci16_le") : QStringLiteral("ci32_le"));
            EXPECT_TRUE(global.value(QStringLiteral("core:version")).toString().startsWith(QStringLiteral("1.2.")));
            EXPECT_EQ(global.value(QStringLiteral("core:sample_rate")).toDouble(), double(Rate));
            EXPECT_EQ(global.value(QStringLiteral("core:description")).toString(), settings.description);
            // The hardware is not set above, so this compares against the default in the settings.
            EXPECT_EQ(global.value(QStringLiteral("core:hw")).toString(), settings.hardware);
            EXPECT_TRUE(global.value(QStringLiteral("core:recorder")).toString().startsWith(QStringLiteral("qvnlink ")));
            // No time of recording is given, so the key must be absent rather than empty.
            EXPECT_FALSE(global.contains(QStringLiteral("core:datetime")));
            // The checksum covers the whole dataset file as it lies on the disk, in lower-case
            // hex.
            EXPECT_EQ(global.value(QStringLiteral("core:sha512")).toString(),
                      QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha512).toHex()));
            const QJsonArray captures = root.value(QStringLiteral("captures")).toArray();
            ASSERT_EQ(captures.size(), 1);
            // The default of -1 makes a missing key fail; toInt() alone would return 0 and pass.
            EXPECT_EQ(captures.at(0).toObject().value(QStringLiteral("core:sample_start")).toInt(-1), 0);
            EXPECT_EQ(captures.at(0).toObject().value(QStringLiteral("core:frequency")).toDouble(), double(Centre));
            EXPECT_EQ(root.value(QStringLiteral("annotations")).toArray().size(), 0);
            // What follows is for the WAV formats.
            continue;
        }

        const sndfile::ReadBack back = sndfile::read(target);
        ASSERT_TRUE(back.opened);
        EXPECT_EQ(back.info.channels, 2);
        EXPECT_EQ(back.info.samplerate, int(Rate));
        EXPECT_EQ(back.info.frames, 1000);
        // A case that states nothing expects RF64 exactly when its limit was lowered.
        const bool rf64 = c.rf64.value_or(c.maxChunkSize < WavMaxChunkSize);
        EXPECT_EQ(back.info.format & SF_FORMAT_TYPEMASK, rf64 ? SF_FORMAT_RF64 : SF_FORMAT_WAV);
        std::vector<qint32> expected = full;
        if (c.shift) {
            EXPECT_EQ(back.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
            // libsndfile returns a 16-bit sample in the upper half of an int, so the shifted value
            // is moved up by 16: 32768 >> 1 is 16384 and is expected as 0x40000000. The detour
            // through quint32 avoids shifting a negative number left, which was undefined before
            // C++20.
            for (size_t i = 0; i < expected.size(); ++i)
                expected[i] = qint32(quint32(qint32(pcmSample(reinterpret_cast<const uchar*>(frames.constData())
                                                                  + i * size_t(c.bytesPerSample),
                                                              c.bytesPerSample)
                                                    >> *c.shift))
                                     << 16);
            // Nothing between "fmt " and "data": some readers look for the samples at 44.
            EXPECT_EQ(contentOf(target).mid(rf64 ? 72 : 36, 4), QByteArray("data"));
        }
        EXPECT_EQ(std::vector<qint32>(back.samples.begin(), back.samples.end()), expected);
        // The chunk must be there when asked for and absent otherwise.
        EXPECT_EQ(!back.auxi.isEmpty(), c.auxi);
        if (c.auxi) {
            const std::optional<AuxiChunk> auxi =
                AuxiChunk::parse(reinterpret_cast<const uchar*>(back.auxi.constData()), back.auxi.size());
            ASSERT_TRUE(auxi.has_value());
            EXPECT_EQ(auxi->centreFrequency, quint32(Centre));
            EXPECT_EQ(auxi->adcFrequency, Rate);
        }
    }
}

// Each case puts old files where the output will go, makes one step fail and expects the folder to
// look as before.
TEST(RecordingOutput, AFailureAnywhereLeavesEveryOldFileAndNoTemporary)
{
    struct Case {
        const char* name;
        Format format;
        int frames;
        // The kind of step that fails, a byte count for writes, the error it reports and, where
        // given, the ending of the one file it concerns. With 1000 frames the samples run past 200
        // bytes. With 8 frames the dataset takes 64 bytes, or 32 at 16 bits, so the same limit is
        // first met in the metadata.
        PlacedFile::Fault fault;
    };
    // 8 frames of 32 bits are 64 bytes: the SigMF dataset fits under 200 bytes, its metadata not.
    const Case cases[] = {
        {"wav, disk full", Format::Wav, 1000, {PlacedFile::Fault::At::Write, 200, ENOSPC}},
        {"wav16, disk full in the first pass", Format::Wav16, 1000, {PlacedFile::Fault::At::Write, 200, ENOSPC}},
        {"wav16, the flush", Format::Wav16, 1000, {PlacedFile::Fault::At::Flush, 0, EIO}},
        {"sigmf, the dataset", Format::Sigmf, 1000, {PlacedFile::Fault::At::Write, 200, ENOSPC}},
        {"sigmf16, disk full in the first pass", Format::Sigmf16, 1000, {PlacedFile::Fault::At::Write, 200, ENOSPC}},
        {"sigmf16, the metadata", Format::Sigmf16, 8, {PlacedFile::Fault::At::Write, 200, ENOSPC}},
        {"sigmf, the metadata", Format::Sigmf, 8, {PlacedFile::Fault::At::Write, 200, ENOSPC}},
        {"sigmf, the flush", Format::Sigmf, 8, {PlacedFile::Fault::At::Flush, 0, EIO}},
        // The pair is placed only when both are on the disk, the dataset first.
        {"sigmf, placing the dataset", Format::Sigmf, 8,
         {PlacedFile::Fault::At::Rename, 0, EIO, QStringLiteral(".sigmf-data")}},
        {"sigmf, syncing the dataset", Format::Sigmf, 8, {PlacedFile::Fault::At::Sync, 0, EIO, QStringLiteral(".sigmf-data")}},
        {"sigmf, syncing the metadata", Format::Sigmf, 8, {PlacedFile::Fault::At::Sync, 0, EIO, QStringLiteral(".sigmf-meta")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString target = dir.filePath(QStringLiteral("rec.WAV"));
        // The old content includes the file's own name, so a file replaced by its partner would be
        // noticed as well.
        for (const QString& name : RecordingOutput::fileNames(target, c.format))
            writeFile(name, "old " + name.toUtf8());
        const QStringList before = folderEntries(dir.path());
        RecordingOutput::Settings settings;
        settings.format = c.format;
        {
            // The fault lasts for this block only; the checks after it run with files that work
            // normally.
            const FileFault fault(c.fault);
            EXPECT_FALSE(writeThrough(target, settings, 4, rampFrames(4, 1 << 20, c.frames)).finished);
        }
        EXPECT_EQ(folderEntries(dir.path()), before);
        for (const QString& name : RecordingOutput::fileNames(target, c.format))
            EXPECT_EQ(contentOf(name), "old " + name.toUtf8());
    }
}

// The one failure that cannot restore the old state: the dataset has been renamed into place
// before the metadata's rename fails.
TEST(RecordingOutput, MetadataThatCannotBePlacedLeavesTheNewDatasetWithoutAnOlderMetadata)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("rec"));
    const QStringList names = RecordingOutput::fileNames(target, Format::Sigmf);
    for (const QString& name : names)
        writeFile(name, "old " + name.toUtf8());
    RecordingOutput::Settings settings;
    settings.format = Format::Sigmf;
    const QByteArray frames = rampFrames(4, 1 << 20, 8);
    {
        const FileFault fault(PlacedFile::Fault{PlacedFile::Fault::At::Rename, 0, EIO, QStringLiteral(".sigmf-meta")});
        // The steps of writeThrough written out, since the error text has to be read from the
        // output while it still exists.
        PlacedFile primary(RecordingOutput::primaryName(target, Format::Sigmf));
        RecordingOutput out(primary, settings);
        ASSERT_TRUE(primary.open() && out.begin(Rate, 4));
        ASSERT_TRUE(out.append(reinterpret_cast<const uchar*>(frames.constData()), frames.size()));
        EXPECT_FALSE(out.finish());
        // The message names the metadata, the second name and the file that failed, not the
        // primary one.
        EXPECT_EQ(out.errorString(), QStringLiteral("Cannot write \"%1\": Input/output error").arg(names.at(1)));
    }
    // The old metadata would name a checksum the new dataset does not have.
    EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("rec.sigmf-data")});
    EXPECT_EQ(contentOf(names.at(0)).size(), frames.size());
}

TEST(RecordingOutput, NamesOfEachFormat)
{
    struct Case {
        const char* target;
        Format format;
        // In the order fileNames returns them; the first must also be the primary name, which for
        // SigMF is the dataset.
        QStringList files;
    };
    const Case cases[] = {
        {"/d/File2_81920Spls_14074000Hz.WAV", Format::Wav, {QStringLiteral("/d/File2_81920Spls_14074000Hz.WAV")}},
        {"/d/x.WAV", Format::Wav16, {QStringLiteral("/d/x.WAV")}},
        {"/d/File2_81920Spls_14074000Hz.WAV", Format::Sigmf,
         {QStringLiteral("/d/File2_81920Spls_14074000Hz.sigmf-data"), QStringLiteral("/d/File2_81920Spls_14074000Hz.sigmf-meta")}},
        {"/d/x.sigmf-meta", Format::Sigmf, {QStringLiteral("/d/x.sigmf-data"), QStringLiteral("/d/x.sigmf-meta")}},
        {"/d/x.sigmf-data", Format::Sigmf, {QStringLiteral("/d/x.sigmf-data"), QStringLiteral("/d/x.sigmf-meta")}},
        {"/d/x", Format::Sigmf, {QStringLiteral("/d/x.sigmf-data"), QStringLiteral("/d/x.sigmf-meta")}},
        {"/d/x.WAV", Format::Sigmf16, {QStringLiteral("/d/x.sigmf-data"), QStringLiteral("/d/x.sigmf-meta")}},
    };
    for (const Case& c : cases) {
        const QString target = QString::fromLatin1(c.target);
        // For SigMF the ending of the target is replaced, whether it is .WAV or one of the pair's
        // own, and added where there is none.
        EXPECT_EQ(RecordingOutput::fileNames(target, c.format), c.files) << c.target;
        EXPECT_EQ(RecordingOutput::primaryName(target, c.format), c.files.first()) << c.target;
    }
    // A download or a batch names each format's output apart from the WAV's.
    const struct {
        const char* wavName;
        Format format;
        const char* name;
    } named[] = {
        {"/d/File2_81920Spls_14074000Hz.WAV", Format::Wav16, "/d/File2_81920Spls_14074000Hz_16.WAV"},
        {"/d/File2_81920Spls_14074000Hz.WAV", Format::Wav, "/d/File2_81920Spls_14074000Hz.WAV"},
        {"/d/File2_81920Spls_14074000Hz.WAV", Format::Sigmf16, "/d/File2_81920Spls_14074000Hz.WAV"},
        {"/d/x_16.WAV", Format::Wav16, "/d/x_16.WAV"},
        {"/d.e/x", Format::Wav16, "/d.e/x_16"},
    };
    // The 16-bit WAV is the one format that changes the name: _16 goes before the extension and is
    // not added twice. Sigmf16 can keep the WAV's name because its files get other endings. In
    // "/d.e/x" the dot belongs to the folder, so _16 goes at the end.
    for (const auto& n : named)
        EXPECT_EQ(RecordingOutput::nameInFormat(QString::fromLatin1(n.wavName), n.format), QString::fromLatin1(n.name)) << n.name;
    // Each format's name must lead back to the same format; an unknown name gives no value instead
    // of a default.
    for (const Format format : {Format::Wav, Format::Wav16, Format::Sigmf, Format::Sigmf16})
        EXPECT_EQ(RecordingOutput::formatFromName(RecordingOutput::formatName(format)), format);
    EXPECT_EQ(RecordingOutput::formatFromName(QStringLiteral("flac")), std::nullopt);
}

// The auxi chunk's centre frequency has 32 bits: one it cannot hold is left out (0), not wrapped.
TEST(RecordingOutput, AnAuxiFrequencyPastThirtyTwoBitsIsLeftOutNotWrapped)
{
    // 4294967295 is the largest value the field holds. 4294967296 + 7074000 would wrap to 7074000,
    // a believable but wrong frequency, and -1 would wrap to 4294967295.
    const struct {
        qint64 centre;
        quint32 written;
    } cases[] = {{4294967295, 4294967295u}, {4294967296 + 7074000, 0}, {-1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.centre);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString target = dir.filePath(QStringLiteral("rec.WAV"));
        RecordingOutput::Settings settings;
        settings.auxi = true;
        settings.centreFrequency = c.centre;
        // A frequency that does not fit is no error: the recording is still written in full.
        ASSERT_TRUE(writeThrough(target, settings, 4, rampFrames(4, 1000, 100)).finished);
        const sndfile::ReadBack back = sndfile::read(target);
        const std::optional<AuxiChunk> auxi =
            AuxiChunk::parse(reinterpret_cast<const uchar*>(back.auxi.constData()), back.auxi.size());
        // The chunk itself must still be present, with a 0 as its frequency, rather than being
        // left out.
        ASSERT_TRUE(auxi.has_value());
        EXPECT_EQ(auxi->centreFrequency, c.written);
    }
}

} // namespace
