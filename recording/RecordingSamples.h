#pragma once

#include "recording/RecordFlags.h"
#include "recording/RecordingSource.h"
#include "recording/SampleSource.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <vector>

// A recording on disk as a sample source: WAV (RIFF or RF64, 16, 24 or 32 bits), SigMF
// ("ci32_le" or "ci16_le") or raw recorder data (".HEX", rate from its name, layout found). WAV
// and SigMF samples are found by their offset. Raw data is compressed, so a block's frames
// cannot be found from its position: opening decodes every block once and keeps where each
// block's frames start (8 bytes a block), and a range then decodes only the blocks it touches.
class RecordingSamples : public SampleSource {
public:
    bool open(const QString& fileName);

    qint64 count() const override { return frames_; }
    double rate() const override { return rate_; }
    double centre() const override { return centre_; }
    bool hasCentre() const { return hasCentre_; }
    qint64 samples(qint64 start, qint64 count, IqSample* out) override;
    QString errorString() const override { return error_; }

    RecordingSource::Kind kind() const { return kind_; }
    int bytesPerSample() const { return bytesPerSample_; }
    // Raw data: the piece size its blocks decode in.
    int subBlockSize() const { return flags_.subBlockSize(); }

private:
    bool fail(const QString& reason);
    bool indexBlocks();
    qint64 readStored(qint64 start, qint64 count, IqSample* out);
    qint64 readBlocks(qint64 start, qint64 count, IqSample* out);
    bool decodeBlock(qint64 block);
    void convert(const uchar* frames, qint64 count, IqSample* out) const;

    QString fileName_;
    QString error_;
    RecordingSource::Kind kind_ = RecordingSource::Kind::Wav;
    QFile file_;
    double rate_ = 0;
    double centre_ = 0;
    bool hasCentre_ = false;
    int bytesPerSample_ = 0;
    qint64 frames_ = 0;
    qint64 dataOffset_ = 0;   // WAV, SigMF: where the first frame is stored
    RecordFlags flags_;
    std::vector<qint64> blockStart_;   // raw data: first frame of each block, then the total
    qint64 decodedBlock_ = -1;
    QByteArray decoded_;
    QByteArray scratch_;
};
