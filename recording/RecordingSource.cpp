/*
 * Reads a recording from front to back as decoded frames, whatever its container. open() chooses
 * WAV, SigMF or raw data by the name's ending, and the matching function fills in the rate, sample
 * width, centre frequency and expected frame count and leaves the file where the samples start.
 * read() then hands out the frames piece by piece from that position, so it needs a successful
 * open() first and nothing else may move file_ in between.
 */
#include "recording/RecordingSource.h"

#include "recording/LayoutDetection.h"
#include "recording/RecordingConverter.h"
#include "recording/RecordingDecoder.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 PieceBytes = 1 << 20;
// Blocks decoded per piece of raw data: 64 blocks give at most 1.4 MB of frames.
constexpr int PieceBlocks = 64;

} // namespace

RecordingSource::~RecordingSource() = default;

bool RecordingSource::fail(const QString& reason)
{
    error_ = QStringLiteral("Cannot read file \"%1\". %2").arg(fileName_, reason);
    return false;
}

std::optional<qint64> RecordingSource::centreFrequencyFromFileName(const QString& fileName)
{
    // "File3_81920Spls_7074000Hz_16.WAV" loses its ending and gives 7074000. The match is tied to
    // the end of the name, so numbers further in front are not taken, and twelve digits fit easily
    // into 64 bits.
    static const QRegularExpression pattern(QStringLiteral("(\\d{1,12})Hz(?:_16)?$"));
    const QRegularExpressionMatch match = pattern.match(QFileInfo(fileName).completeBaseName());
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toLongLong();
}

bool RecordingSource::open(const QString& fileName)
{
    fileName_ = fileName;
    // Lower case is for comparing endings; files are opened by the name as given.
    const QString name = QFileInfo(fileName).fileName().toLower();
    if (name.endsWith(QLatin1String(".sigmf-meta")) || name.endsWith(QLatin1String(".sigmf-data"))) {
        kind_ = Kind::Sigmf;
        return openSigmf();
    }
    file_.setFileName(fileName);
    if (!file_.open(QIODevice::ReadOnly))
        return fail(file_.errorString());
    if (name.endsWith(QLatin1String(".hex"))) {
        kind_ = Kind::Hex;
        return openHex();
    }
    // Any other ending is tried as WAV, and the reader's header check decides.
    kind_ = Kind::Wav;
    return openWav();
}

bool RecordingSource::openWav()
{
    // The reader works on file_ itself and is kept, because read() goes on through it.
    wav_ = std::make_unique<WavReader>(file_);
    if (!wav_->open())
        return fail(wav_->errorString());
    // Frame sizes elsewhere in this class are computed as two samples, so another channel count
    // would split frames wrongly.
    if (wav_->channels() != 2)
        return fail(QStringLiteral("It has %1 channels, not the two of I and Q.").arg(wav_->channels()));
    sampleRate_ = wav_->sampleRate();
    bytesPerSample_ = wav_->bytesPerSample();
    expectedFrames_ = wav_->frames();
    // The chunk in the file goes before the file name. A frequency of 0 in it means none, and the
    // name is asked instead.
    if (wav_->auxi() && wav_->auxi()->centreFrequency > 0)
        centreFrequency_ = wav_->auxi()->centreFrequency;
    else
        centreFrequency_ = centreFrequencyFromFileName(fileName_);
    return true;
}

bool RecordingSource::openHex()
{
    const std::optional<qint64> rate = sampleRateFromFileName(fileName_);
    // The rate must be one that has a rate code, since the decoder's flags are built from the code
    // and not from the number.
    const std::optional<int> rateCode = rate ? rateCodeForSampleRate(*rate) : std::nullopt;
    if (!rateCode)
        return fail(QStringLiteral("Its name does not tell the sample rate (\"_40960Spls_\" .. \"_327680Spls_\", as a "
                                   "download names raw recorder data)."));
    const LayoutDetection detection = LayoutDetection::examineStart(file_);
    subBlockSize_ = detection.subBlockSize();
    if (!subBlockSize_)
        return fail(QStringLiteral("It does not decode as a recording with any block layout."));
    // read() starts from the current position, so after the examination the file has to be back at
    // its first block; otherwise the start would be missing from the output.
    if (file_.pos() != 0)
        return fail(file_.errorString());
    flags_ = RecordFlags::recording(*rateCode, *subBlockSize_);
    sampleRate_ = quint32(flags_.sampleRate());
    bytesPerSample_ = flags_.bytesPerSample();
    centreFrequency_ = centreFrequencyFromFileName(fileName_);
    const qint64 pairs = detection.evidence(*subBlockSize_).pairs;
    // An estimate, as blocks hold different numbers of pairs: 30000 pairs in 60 examined blocks
    // make 300000 for a file of 600. Multiplying first keeps the fraction that dividing first
    // would lose.
    expectedFrames_ = pairs * (file_.size() / RecordingBlockSize) / detection.blocks();
    return true;
}

// Works from either file of the pair: the ending is cut off and the metadata is read first,
// because it gives the sample type, the rate and where in the dataset the samples lie.
bool RecordingSource::openSigmf()
{
    const QFileInfo info(fileName_);
    // Both endings are eleven characters long.
    const QString base = info.dir().filePath(info.fileName().chopped(int(QStringLiteral(".sigmf-meta").size())));
    QFile meta(base + QStringLiteral(".sigmf-meta"));
    if (!meta.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1: %2").arg(meta.fileName(), meta.errorString()));
    QJsonParseError parseError{};
    const QJsonObject root = QJsonDocument::fromJson(meta.readAll(), &parseError).object();
    // A failed parse yields an empty object, so this check comes first and reports the JSON error
    // instead of a missing field.
    if (parseError.error != QJsonParseError::NoError)
        return fail(QStringLiteral("%1: %2").arg(meta.fileName(), parseError.errorString()));
    const QJsonObject global = root.value(QStringLiteral("global")).toObject();
    const QString type = global.value(QStringLiteral("core:datatype")).toString();
    if (type == QLatin1String("ci32_le"))
        bytesPerSample_ = 4;
    else if (type == QLatin1String("ci16_le"))
        bytesPerSample_ = 2;
    else
        return fail(QStringLiteral("Its samples are \"%1\"; only \"ci32_le\" and \"ci16_le\" can be read.").arg(type));
    const double rate = global.value(QStringLiteral("core:sample_rate")).toDouble();
    // A missing rate reads as 0 and is refused, and the negated form refuses NaN too. The upper
    // limit keeps the rounded value within 32 bits.
    if (!(rate >= 1 && rate <= 4e9))
        return fail(QStringLiteral("Its metadata names no sample rate."));
    sampleRate_ = quint32(std::lround(rate));
    // The first capture counts. Without captures the value is undefined, and the centre frequency
    // stays unset.
    const QJsonValue frequency =
        root.value(QStringLiteral("captures")).toArray().at(0).toObject().value(QStringLiteral("core:frequency"));
    if (frequency.isDouble()) {
        // Shown as the file says it, in whole hertz: a value no whole number of hertz can hold
        // is no frequency.
        const double hertz = frequency.toDouble();
        // 9e18 lies just below the largest 64-bit integer, so the rounding that follows cannot
        // overflow.
        if (!(std::fabs(hertz) < 9e18))
            return fail(QStringLiteral("Its centre frequency (\"core:frequency\" %1) is no frequency in hertz.")
                            .arg(hertz));
        centreFrequency_ = qint64(std::llround(hertz));
    }

    // A dataset of another name (a WAV described where it is, with its header before the samples
    // and perhaps chunks after them) is named beside the metadata.
    const QString dataset = global.value(QStringLiteral("core:dataset")).toString();
    dataFileName_ = dataset.isEmpty() ? base + QStringLiteral(".sigmf-data") : info.dir().filePath(dataset);
    const QJsonValue header = root.value(QStringLiteral("captures")).toArray().at(0).toObject().value(QStringLiteral("core:header_bytes"));
    // An absent field counts as 0, which is the case of a dataset that holds nothing but samples.
    const qint64 headerBytes = qint64(header.toDouble(0));
    const qint64 trailingBytes = qint64(global.value(QStringLiteral("core:trailing_bytes")).toDouble(0));
    if (headerBytes < 0 || trailingBytes < 0)
        return fail(QStringLiteral("Its metadata names a negative header or trailer."));
    file_.setFileName(dataFileName_);
    if (!file_.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1: %2").arg(file_.fileName(), file_.errorString()));
    if (!file_.seek(headerBytes))
        return fail(QStringLiteral("%1: %2").arg(file_.fileName(), file_.errorString()));
    dataOffset_ = headerBytes;
    // A header and trailer longer than the file leave 0 bytes, not a negative count.
    const qint64 dataBytes = std::max<qint64>(0, file_.size() - headerBytes - trailingBytes);
    // Only whole frames count: 1000 bytes with a 44-byte header and a 10-byte trailer leave 946,
    // so for 16-bit samples 944 bytes or 236 frames.
    dataLeft_ = dataBytes - dataBytes % (2 * bytesPerSample_);
    expectedFrames_ = dataLeft_ / (2 * bytesPerSample_);
    return true;
}

// Replaces the buffer's content with the next piece and returns its size in bytes: 0 at the end,
// -1 on failure with the reason in error_.
qint64 RecordingSource::read(QByteArray& buffer)
{
    if (kind_ == Kind::Hex) {
        QByteArray blocks(qint64(PieceBlocks) * RecordingBlockSize, Qt::Uninitialized);
        const qint64 got = file_.read(blocks.data(), blocks.size());
        if (got < 0) {
            fail(file_.errorString());
            return -1;
        }
        // An incomplete block at the end of the file cannot be decoded and is dropped.
        const qint64 count = got / RecordingBlockSize;
        // Sized for the longest result of each block, then cut to what was decoded, because blocks
        // unpack to different lengths and are packed without gaps.
        buffer.resize(count * MaxDecodedBlockBytes);
        auto* out = reinterpret_cast<uchar*>(buffer.data());
        qint64 size = 0;
        for (qint64 b = 0; b < count; ++b)
            size += decodeRecordingBlock(reinterpret_cast<const uchar*>(blocks.constData()) + b * RecordingBlockSize, flags_,
                                         false, out + size);
        buffer.resize(size);
        return size;
    }
    buffer.resize(PieceBytes);
    qint64 got = 0;
    if (kind_ == Kind::Wav) {
        got = wav_->read(buffer.data(), buffer.size());
    } else {
        // Limited to the samples left, so chunks behind them in the dataset are not handed out as
        // frames; once none are left the read gives 0, the end.
        got = file_.read(buffer.data(), qMin(buffer.size(), dataLeft_));
        if (got > 0) {
            // If the file ends early, part of a frame may be read; it is cut off so the caller
            // gets whole frames.
            got -= got % (2 * bytesPerSample_);
            dataLeft_ -= got;
        }
    }
    if (got < 0) {
        fail(file_.errorString());
        return -1;
    }
    buffer.resize(got);
    return got;
}
