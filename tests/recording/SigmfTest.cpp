/*
 * Checks the two halves of a SigMF recording as they are written: the sample data and the JSON
 * that describes it. The data test sends the same random frames through the WAV and SigMF writers
 * and lets libsndfile, which shares no code with either, supply the expected samples. The metadata
 * test parses the JSON with Qt, then looks at the raw text where parsing would hide a difference.
 */
#include "recording/PcmWavWriter.h"
#include "recording/SigmfDataWriter.h"
#include "recording/SigmfMeta.h"

#include "support/SndfileReader.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <random>

namespace {

// A file that will not open is recorded as a failure, yet the test goes on with empty bytes; the
// size check in the caller then stops it.
QByteArray readAll(const QString& name)
{
    QFile file(name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// The same frames as a WAV file and as a SigMF dataset: libsndfile's samples of the WAV, which
// it moves to the top of 32 bits, are the dataset's samples, I from the left.
TEST(SigmfDataWriter, SamplesAreTheWavFilesAndTheHashIsTheFilesOwn)
{
    // Three bytes per sample have to be widened to the dataset's four, while four can stay as they
    // are. The width is also the random seed, which makes a failure repeatable.
    for (const int bytesPerSample : {3, 4}) {
        SCOPED_TRACE(bytesPerSample);
        std::mt19937 random{unsigned(bytesPerSample)};
        QByteArray frames;
        for (int i = 0; i < 2 * 5000 * bytesPerSample; ++i)
            frames.append(char(random()));
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString wavName = dir.filePath(QStringLiteral("r.wav"));
        const QString dataName = dir.filePath(QStringLiteral("r.sigmf-data"));
        {
            QFile wav(wavName);
            ASSERT_TRUE(wav.open(QIODevice::ReadWrite));
            PcmWavWriter writer(wav, 81920, 8 * bytesPerSample);
            ASSERT_TRUE(writer.begin() && writer.append(frames.constData(), frames.size()) && writer.finish());
        }
        QString sha512;
        {
            QFile data(dataName);
            ASSERT_TRUE(data.open(QIODevice::WriteOnly));
            SigmfDataWriter writer(data, bytesPerSample);
            const auto* bytes = reinterpret_cast<const uchar*>(frames.constData());
            // Pieces of odd sizes: whole frames each, more than one conversion chunk at once.
            const qint64 frameBytes = 2 * bytesPerSample;
            qint64 at = 0;
            // The counts add up to 5000 frames. The last, an append of nothing, has to succeed and
            // leave both the frame count and the hash as they were.
            for (const qint64 count : {qint64(1), qint64(4999), qint64(0)}) {
                ASSERT_TRUE(writer.append(bytes + at, count * frameBytes));
                at += count * frameBytes;
            }
            EXPECT_EQ(writer.frames(), 5000);
            // Fetched while the writer is still there; the scope then closes the file, so the
            // bytes read below are complete.
            sha512 = writer.sha512();
        }
        const sndfile::ReadBack wav = sndfile::read(wavName);
        const QByteArray data = readAll(dataName);
        // 8 bytes per frame for both input widths, since the dataset holds 32-bit samples: 40000
        // bytes even when the input had 30000.
        ASSERT_EQ(data.size(), qsizetype(8 * 5000));
        ASSERT_EQ(wav.samples.size(), size_t(2 * 5000));
        // A 24-bit sample with the bytes 01 02 03 must appear as 00 01 02 03, that is 0x03020100.
        // Comparing by index also fixes the order of the channels.
        for (size_t i = 0; i < wav.samples.size(); ++i)
            ASSERT_EQ(qFromLittleEndian<qint32>(data.constData() + 4 * i), wav.samples[i]) << i;
        // The writer's hash must cover the bytes in the file, after widening, and not those handed
        // to append().
        EXPECT_EQ(sha512, QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha512).toHex()));
    }
}

TEST(SigmfMeta, ReadBackWithQtJson)
{
    SigmfMeta meta;
    meta.sampleRate = 327680;
    meta.centreFrequency = 3573000;
    meta.hardware = QStringLiteral("QVN recorder");
    // The leading and inner runs of spaces are part of the text and must come back untouched.
    meta.description = QStringLiteral("   4 B3     1234     3,573,000");
    meta.sha512 = QString(128, QLatin1Char('a'));

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(meta.toJson(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonObject root = document.object();
    // QJsonObject returns its keys sorted, so the order here says nothing about the order in the
    // file.
    EXPECT_EQ(root.keys(), (QStringList{QStringLiteral("annotations"), QStringLiteral("captures"), QStringLiteral("global")}));

    const QJsonObject global = root.value(QStringLiteral("global")).toObject();
    EXPECT_EQ(global.value(QStringLiteral("core:datatype")).toString(), QStringLiteral("ci32_le"));
    EXPECT_EQ(global.value(QStringLiteral("core:version")).toString(), QStringLiteral("1.2.0"));
    EXPECT_EQ(global.value(QStringLiteral("core:sample_rate")).toDouble(), 327680.0);
    EXPECT_EQ(global.value(QStringLiteral("core:recorder")).toString(), QStringLiteral("qvnlink " QVN_VERSION));
    EXPECT_EQ(global.value(QStringLiteral("core:hw")).toString(), meta.hardware);
    EXPECT_EQ(global.value(QStringLiteral("core:description")).toString(), meta.description);
    EXPECT_EQ(global.value(QStringLiteral("core:sha512")).toString(), meta.sha512);
    // Seven keys are checked above; the count catches an extra one that nobody asked for.
    EXPECT_EQ(global.size(), 7);

    const QJsonArray captures = root.value(QStringLiteral("captures")).toArray();
    ASSERT_EQ(captures.size(), 1);
    const QJsonObject capture = captures.at(0).toObject();
    // The default of -1 tells a missing start from a real 0.
    EXPECT_EQ(capture.value(QStringLiteral("core:sample_start")).toInt(-1), 0);
    EXPECT_EQ(capture.value(QStringLiteral("core:frequency")).toDouble(), 3573000.0);
    EXPECT_EQ(capture.size(), 2);   // no core:datetime
    EXPECT_EQ(root.value(QStringLiteral("annotations")).toArray().size(), 0);
    // toArray() gives an empty array for a missing key too, so the size alone would not prove that
    // the list is there.
    EXPECT_TRUE(root.value(QStringLiteral("annotations")).isArray());
    EXPECT_FALSE(meta.toJson().contains("datetime"));

    // Whole numbers stay whole numbers in the text, as readers that want integers expect.
    EXPECT_TRUE(meta.toJson().contains("\"core:sample_rate\": 327680"));

    // Without a centre the key has to disappear; writing 0 would claim a frequency of 0 Hz.
    meta.centreFrequency.reset();
    const QJsonObject without = QJsonDocument::fromJson(meta.toJson()).object();
    EXPECT_EQ(without.value(QStringLiteral("captures")).toArray().at(0).toObject().keys(),
              QStringList{QStringLiteral("core:sample_start")});
}

} // namespace
