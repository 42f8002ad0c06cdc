/*
 * Checks that annotations are stored in SigMF metadata and come back unchanged, for a SigMF pair
 * and for a WAV described where it lies. The helpers write synthetic frames or a WAV into a
 * temporary directory; the tests then open it with SigmfAnnotations, add or remove entries and
 * call save(), which has to come before the metadata is looked at. The result is examined as plain
 * JSON with Qt, held against a few of SigMF's rules, and opened again through the classes
 * themselves. The last test covers recordings that must be refused.
 */
#include "recording/PcmWavWriter.h"
#include "recording/SigmfDataWriter.h"
#include "recording/SigmfMeta.h"
#include "recording/WavReader.h"
#include "recording/RecordingSamples.h"
#include "recording/SigmfAnnotations.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// The values every helper and test here agrees on. Centre is repeated as digits in one WAV name
// further down, so the two have to change together.
constexpr quint32 Rate = 81920;
constexpr quint32 Centre = 7000000;
constexpr qint64 Frames = 5000;

// Frames of distinct samples, left (I) first, little-endian at the given width: 16-bit values
// at the top of it.
QByteArray frames(int bytesPerSample)
{
    // The buffer starts uninitialised; the loops below fill every byte of it, 2 * Frames samples
    // of bytesPerSample bytes each.
    QByteArray out(Frames * 2 * bytesPerSample, Qt::Uninitialized);
    for (qint64 n = 0; n < 2 * Frames; ++n) {
        // 7919 has no factor in common with 60000, so the 10000 samples all differ and a shifted
        // or swapped read shows up. The shift lifts the value to the top: n = 0 gives -30000, at
        // 32 bits 0x8AD00000, stored as 00 00 D0 8A. The cast to unsigned comes first so that no
        // negative number is shifted.
        const quint32 value = quint32(qint32((n * 7919) % 60000 - 30000)) << (8 * (bytesPerSample - 2));
        for (int k = 0; k < bytesPerSample; ++k)
            out[qsizetype(bytesPerSample * n + k)] = char((value >> (8 * k)) & 0xff);
    }
    return out;
}

// Writes the frames above as a WAV of the given width and returns false as soon as a step fails.
// The trailer goes in after finish(), so it is no part of what the writer counted as samples.
bool writeWav(const QString& name, int bits, std::optional<AuxiChunk> auxi = std::nullopt, bool rf64 = false,
              const QByteArray& trailer = {})
{
    QFile file(name);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate))
        return false;
    PcmWavWriter writer(file, Rate, bits, auxi);
    const QByteArray bytes = frames(bits / 8);
    // With a limit of 1000 bytes even this small recording counts as too large for plain RIFF,
    // which gives an RF64 file without writing gigabytes.
    if (!writer.begin() || !writer.append(bytes.constData(), bytes.size()) || !writer.finish(rf64 ? 1000 : WavMaxChunkSize))
        return false;
    // Seeks to the end first, because the trailer must follow the last byte wherever finish() left
    // the position.
    return file.seek(file.size()) && file.write(trailer) == trailer.size();
}

// A file that cannot be opened or parsed gives an empty object. sigmfViolations() then reports
// four problems for it, so the failure does not go unnoticed.
QJsonObject readJson(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

// What SigMF requires of a metadata file that is checked here: the global object with its two
// required fields, captures and annotations each with a start, in the order of their starts, an
// annotation's band the right way round.
std::vector<std::string> sigmfViolations(const QJsonObject& root)
{
    // Problems are collected, not asserted one at a time, so comparing with an empty vector prints
    // all of them at once.
    std::vector<std::string> problems;
    const QJsonObject global = root.value(QStringLiteral("global")).toObject();
    for (const char* key : {"core:datatype", "core:version"})
        if (!global.value(QLatin1String(key)).isString())
            problems.push_back(std::string("global lacks ") + key);
    for (const char* segment : {"captures", "annotations"}) {
        if (!root.value(QLatin1String(segment)).isArray()) {
            problems.push_back(std::string("no ") + segment);
            continue;
        }
        // Starts below the one before are reported, equal ones are allowed. Beginning at -1 lets a
        // first item start at 0.
        double previous = -1;
        for (const QJsonValue& value : root.value(QLatin1String(segment)).toArray()) {
            const QJsonObject item = value.toObject();
            const QJsonValue start = item.value(QStringLiteral("core:sample_start"));
            // The start has to be a JSON number, not negative and whole; 10.5 is reported. A
            // missing start reads as 0 when it becomes the next item's predecessor.
            if (!start.isDouble() || start.toDouble() < 0 || start.toDouble() != std::floor(start.toDouble()))
                problems.push_back(std::string(segment) + " item without a start");
            else if (start.toDouble() < previous)
                problems.push_back(std::string(segment) + " not in the order of their starts");
            previous = start.toDouble();
            // The negated <= also catches a lower edge without its upper one when the lower is
            // above zero, since a missing value reads as 0. Equal edges pass.
            if (item.contains(QStringLiteral("core:freq_lower_edge")) &&
                !(item.value(QStringLiteral("core:freq_lower_edge")).toDouble() <= item.value(QStringLiteral("core:freq_upper_edge")).toDouble()))
                problems.push_back(std::string(segment) + " item with its band upside down");
        }
    }
    return problems;
}

TEST(SigmfAnnotations, AddedInAnyOrderAreWrittenSortedReadBackAndRemovedKeepingEverythingElse)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString meta = dir.filePath(QStringLiteral("band.sigmf-meta"));
    {
        // This scope closes both files, so the metadata is on disk before it is opened for
        // annotating.
        QFile data(dir.filePath(QStringLiteral("band.sigmf-data")));
        ASSERT_TRUE(data.open(QIODevice::WriteOnly));
        SigmfDataWriter writer(data, 4);
        const QByteArray bytes = frames(4);
        ASSERT_TRUE(writer.append(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size()));
        SigmfMeta description;
        description.sampleRate = Rate;
        description.centreFrequency = Centre;
        // The generated metadata is taken apart to plant keys of another program; saving the
        // annotations later must not lose them.
        QJsonObject root = QJsonDocument::fromJson(description.toJson()).object();
        QJsonObject global = root.value(QStringLiteral("global")).toObject();
        global.insert(QStringLiteral("acme:owner"), QStringLiteral("club station"));
        root.insert(QStringLiteral("global"), global);
        // One annotation of another program's, with a key of its own.
        root.insert(QStringLiteral("annotations"),
                    QJsonArray{QJsonObject{{QStringLiteral("core:sample_start"), 3000}, {QStringLiteral("acme:kind"), QStringLiteral("burst")}}});
        QFile file(meta);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_GT(file.write(QJsonDocument(root).toJson()), 0);
    }

    // Deliberately out of order. The third entry shares its start, 3000, with the annotation
    // already in the file, and the last has nothing but a start, which checks that absent fields
    // stay absent.
    const SigmfAnnotation added[] = {
        {4000, 500, 7010000.0, 7014000.0, QStringLiteral("late")},
        {100, 900, 6990000.0, 6995000.0, QStringLiteral("first")},
        {3000, 20, 7020000.0, 7021000.0, QStringLiteral("same start, added later")},
        {2000, std::nullopt, std::nullopt, std::nullopt, QString()},
    };
    {
        SigmfAnnotations annotations;
        ASSERT_TRUE(annotations.open(meta)) << annotations.errorString().toStdString();
        // Metadata was there already, so this counts as continuing it, unlike the first opening of
        // a WAV.
        EXPECT_FALSE(annotations.isNew());
        for (const SigmfAnnotation& a : added)
            annotations.add(a);
        ASSERT_TRUE(annotations.save()) << annotations.errorString().toStdString();
    }

    const QJsonObject written = readJson(meta);
    EXPECT_EQ(sigmfViolations(written), std::vector<std::string>());
    EXPECT_EQ(written.value(QStringLiteral("global")).toObject().value(QStringLiteral("acme:owner")).toString(), QStringLiteral("club station"));
    EXPECT_EQ(written.value(QStringLiteral("captures")).toArray().at(0).toObject().value(QStringLiteral("core:frequency")).toDouble(), Centre);
    const QJsonArray list = written.value(QStringLiteral("annotations")).toArray();
    ASSERT_EQ(list.size(), 5);
    // The starts are now 100, 2000, 3000, 3000, 4000. On the tie the older annotation stays ahead
    // of the added one, hence index 2.
    EXPECT_EQ(list.at(2).toObject().value(QStringLiteral("acme:kind")).toString(), QStringLiteral("burst"));

    SigmfAnnotations reread;
    // Opened by the data file's name this time: either file of the pair has to lead to the same
    // metadata.
    ASSERT_TRUE(reread.open(dir.filePath(QStringLiteral("band.sigmf-data"))));
    const std::vector<SigmfAnnotation> back = reread.annotations();
    ASSERT_EQ(back.size(), 5u);
    // Maps each place in the sorted list to its entry in added: place 0 holds added[1], which
    // starts at 100, and place 4 holds added[0], which starts at 4000.
    const int order[] = {1, 3, -1, 2, 0};   // -1: the one that was there
    for (size_t i = 0; i < back.size(); ++i) {
        SCOPED_TRACE(i);
        if (order[i] < 0) {
            EXPECT_EQ(back[i].sampleStart, 3000);
            EXPECT_FALSE(back[i].sampleCount);
            continue;
        }
        const SigmfAnnotation& want = added[order[i]];
        EXPECT_EQ(back[i].sampleStart, want.sampleStart);
        EXPECT_EQ(back[i].sampleCount, want.sampleCount);
        EXPECT_EQ(back[i].freqLowerEdge, want.freqLowerEdge);
        EXPECT_EQ(back[i].freqUpperEdge, want.freqUpperEdge);
        EXPECT_EQ(back[i].label, want.label);
    }

    // Removing index 0 drops the annotation at 100 and leaves indices 0 to 3, so 4 is out of range
    // and must be refused without spoiling the save.
    ASSERT_TRUE(reread.remove(0));
    EXPECT_FALSE(reread.remove(4));
    ASSERT_TRUE(reread.save());
    SigmfAnnotations after;
    ASSERT_TRUE(after.open(meta));
    ASSERT_EQ(after.annotations().size(), 4u);
    EXPECT_EQ(after.annotations().front().sampleStart, 2000);
}

// One kind of WAV to annotate: its width, whether an auxi chunk carries the centre, whether it
// becomes RF64, what follows the samples, and the SigMF datatype the metadata must state for it.
struct WavCase {
    const char* name;
    int bits;
    bool auxi;
    bool rf64;
    QByteArray trailer;
    const char* datatype;
};

class SigmfAnnotationsOfWav : public ::testing::TestWithParam<WavCase> {};

TEST_P(SigmfAnnotationsOfWav, DescribesTheWavWhereItIsAndReadsItsSamplesThroughTheMetadata)
{
    const WavCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Without an auxi chunk the centre comes from the name.
    const QString wav = dir.filePath(c.auxi ? QStringLiteral("take.wav") : QStringLiteral("File3_81920Spls_7000000Hz.WAV"));
    ASSERT_TRUE(writeWav(wav, c.bits, c.auxi ? std::optional(AuxiChunk::forRecording(Centre, Rate)) : std::nullopt, c.rf64, c.trailer));

    SigmfAnnotations annotations;
    ASSERT_TRUE(annotations.open(wav)) << annotations.errorString().toStdString();
    EXPECT_TRUE(annotations.isNew());
    annotations.add({10, 20, 6990000.0, 7000000.0, QStringLiteral("tone")});
    ASSERT_TRUE(annotations.save()) << annotations.errorString().toStdString();

    const QString meta = annotations.metaFileName();
    EXPECT_EQ(QFileInfo(meta).completeBaseName(), QFileInfo(wav).completeBaseName());
    const QJsonObject root = readJson(meta);
    EXPECT_EQ(sigmfViolations(root), std::vector<std::string>());
    const QJsonObject global = root.value(QStringLiteral("global")).toObject();
    // The metadata points at the WAV by file name without a directory, so the two can be moved
    // together.
    EXPECT_EQ(global.value(QStringLiteral("core:dataset")).toString(), QFileInfo(wav).fileName());
    EXPECT_EQ(global.value(QStringLiteral("core:datatype")).toString(), QLatin1String(c.datatype));
    // The field may be missing when nothing follows the samples, as toInt(0) then equals the empty
    // trailer's size.
    EXPECT_EQ(global.value(QStringLiteral("core:trailing_bytes")).toInt(0), c.trailer.size());
    QFile file(wav);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    WavReader reader(file);
    ASSERT_TRUE(reader.open());
    EXPECT_EQ(reader.isRf64(), c.rf64);
    // Header bytes must end exactly where the WAV reader finds the first sample; an offset a few
    // bytes out would turn header into samples.
    EXPECT_EQ(root.value(QStringLiteral("captures")).toArray().at(0).toObject().value(QStringLiteral("core:header_bytes")).toInt(),
              reader.dataOffset());
    // No copy of the samples is made: the metadata refers to the WAV itself.
    EXPECT_FALSE(QFile::exists(dir.filePath(QFileInfo(wav).completeBaseName() + QStringLiteral(".sigmf-data"))));

    RecordingSamples direct;
    RecordingSamples described;
    ASSERT_TRUE(direct.open(wav)) << direct.errorString().toStdString();
    ASSERT_TRUE(described.open(meta)) << described.errorString().toStdString();
    // Exactly Frames, so neither the header nor the 12 trailing bytes may be counted as samples.
    EXPECT_EQ(described.count(), Frames);
    EXPECT_EQ(described.rate(), direct.rate());
    EXPECT_TRUE(described.hasCentre());
    EXPECT_EQ(described.centre(), Centre);
    std::vector<IqSample> a(Frames), b(Frames);
    // The two paths are compared frame by frame: one parses the WAV, the other is opened through
    // the metadata.
    ASSERT_EQ(direct.samples(0, Frames, a.data()), Frames);
    ASSERT_EQ(described.samples(0, Frames, b.data()), Frames);
    for (qint64 n = 0; n < Frames; ++n)
        ASSERT_TRUE(a[size_t(n)] == b[size_t(n)]) << "frame " << n;

    // Opened again, the metadata beside the WAV is the one annotated further.
    SigmfAnnotations again;
    ASSERT_TRUE(again.open(wav));
    EXPECT_FALSE(again.isNew());
    EXPECT_EQ(again.annotations().size(), 1u);
}

// The length 12 is passed because the trailer contains zero bytes that would otherwise end the
// string: a "LIST" id, a size of 4 and "abcd". The lambda turns each case's name into the test's
// name, so names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(, SigmfAnnotationsOfWav,
                         ::testing::Values(WavCase{"riff32", 32, false, false, {}, "ci32_le"},
                                           WavCase{"riff16Auxi", 16, true, false, {}, "ci16_le"},
                                           WavCase{"rf64WithChunkAfterTheSamples", 32, true, true,
                                                   QByteArray("LIST\x04\0\0\0abcd", 12), "ci32_le"}),
                         [](const ::testing::TestParamInfo<WavCase>& info) { return std::string(info.param.name); });

TEST(SigmfAnnotations, RefusesA24BitWavAndMetadataThatDescribesSomethingElse)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wav24 = dir.filePath(QStringLiteral("deep.wav"));
    ASSERT_TRUE(writeWav(wav24, 24));
    // The same object is used for both refusals, so the second open() has to replace the reason
    // left by the first.
    SigmfAnnotations annotations;
    EXPECT_FALSE(annotations.open(wav24));
    // SigMF has no 24-bit datatype, so such samples cannot be described where they lie.
    EXPECT_EQ(annotations.refusal(), SigmfAnnotations::Refusal::TwentyFourBits);
    EXPECT_TRUE(annotations.errorString().contains(QStringLiteral("24-bit"))) << annotations.errorString().toStdString();

    // A SigMF pair of the WAV's name is not taken over.
    const QString wav = dir.filePath(QStringLiteral("pair.wav"));
    ASSERT_TRUE(writeWav(wav, 32));
    // Valid metadata, but with no dataset set that would tie it to pair.wav. Sharing the base name
    // must not be enough to annotate it as the WAV's own.
    SigmfMeta description;
    description.sampleRate = Rate;
    const QByteArray foreign = description.toJson();
    QFile meta(dir.filePath(QStringLiteral("pair.sigmf-meta")));
    ASSERT_TRUE(meta.open(QIODevice::WriteOnly) && meta.write(foreign) == foreign.size());
    meta.close();
    EXPECT_FALSE(annotations.open(wav));
    EXPECT_EQ(annotations.refusal(), SigmfAnnotations::Refusal::ForeignMeta);
}

} // namespace
