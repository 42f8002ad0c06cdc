/*
 * Turns a stream of decoded frames into the files of one output format. begin() sets up the writer
 * for the format, append() feeds it, and finish() completes the files and commits them. Wav and
 * Sigmf frames go straight to the primary file; the scaled formats park them in full_ while scale_
 * looks at them, and finish() reads them back through writeScaled(). dataSize_ ties the two passes
 * together, since the frame count comes from it. A failed finish() ends in cancel(), as does
 * destruction.
 */
#include "recording/RecordingOutput.h"

#include "recording/AuxiChunk.h"
#include "recording/PcmWavWriter.h"
#include "recording/SigmfDataWriter.h"
#include "recording/SigmfMeta.h"
#include "recording/Wav16Scale.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>
#include <limits>

namespace {

const QString MetaEnding = QStringLiteral(".sigmf-meta");
const QString DataEnding = QStringLiteral(".sigmf-data");
const QString Wav16Mark = QStringLiteral("_16");

// The target without a SigMF or WAV ending: what both SigMF files are named after.
QString sigmfBase(const QString& target)
{
    // One ending at most is taken off, in any letter case: "File3.WAV" gives "File3", and a name
    // with none of the three is used whole.
    for (const QString& ending : {MetaEnding, DataEnding, QStringLiteral(".wav")}) {
        if (target.endsWith(ending, Qt::CaseInsensitive))
            return target.chopped(ending.size());
    }
    return target;
}

// A frequency the chunk's 32 bits cannot hold is left out (0, as for none) rather than wrapped
// into another one; convert refuses it before it gets here.
AuxiChunk auxiChunk(std::optional<qint64> centreFrequency, quint32 sampleRate)
{
    const qint64 centre = centreFrequency.value_or(0);
    const bool fits = centre >= 0 && centre <= qint64(std::numeric_limits<quint32>::max());
    return AuxiChunk::forRecording(fits ? quint32(centre) : 0, sampleRate);
}

} // namespace

std::optional<RecordingOutput::Format> RecordingOutput::formatFromName(const QString& name)
{
    for (const Format format : {Format::Wav, Format::Wav16, Format::Sigmf, Format::Sigmf16}) {
        if (name.compare(formatName(format), Qt::CaseInsensitive) == 0)
            return format;
    }
    return std::nullopt;
}

QString RecordingOutput::formatName(Format format)
{
    switch (format) {
    case Format::Wav:
        return QStringLiteral("wav");
    case Format::Wav16:
        return QStringLiteral("wav16");
    case Format::Sigmf:
        return QStringLiteral("sigmf");
    case Format::Sigmf16:
        return QStringLiteral("sigmf16");
    }
    return {};
}

QString RecordingOutput::nameInFormat(const QString& wavName, Format format)
{
    if (format != Format::Wav16)
        return wavName;
    // A dot counts as the start of an ending only after the last slash: "a.b/File3" has its dot in
    // the folder, so the mark goes at the very end, "a.b/File3_16". With neither character both
    // are -1 and the whole name is kept in front of the mark.
    const qsizetype dot = wavName.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = wavName.lastIndexOf(QLatin1Char('/'));
    const qsizetype end = dot > slash ? dot : wavName.size();
    // A name that already has the mark stays as it is, so applying the rule twice changes nothing.
    if (wavName.mid(0, end).endsWith(Wav16Mark))
        return wavName;
    return wavName.left(end) + Wav16Mark + wavName.mid(end);
}

QString RecordingOutput::primaryName(const QString& target, Format format)
{
    return isSigmf(format) ? sigmfBase(target) + DataEnding : target;
}

QStringList RecordingOutput::fileNames(const QString& target, Format format)
{
    if (!isSigmf(format))
        return {target};
    const QString base = sigmfBase(target);
    // The dataset comes first and the metadata second; mainName() and finishSigmf() pick the
    // metadata by index 1.
    return {base + DataEnding, base + MetaEnding};
}

RecordingOutput::RecordingOutput(PlacedFile& primary, const Settings& settings)
    : primary_(primary), settings_(settings)
{
    if (settings_.format != Format::Wav && settings_.format != Format::Wav16)
        settings_.auxi = false;
}

RecordingOutput::~RecordingOutput()
{
    cancel();
}

bool RecordingOutput::fail(const QString& text)
{
    // The first text is kept, as later failures tend to follow from it. The false result lets
    // callers return the call itself.
    if (error_.isEmpty())
        error_ = text;
    cancel();
    return false;
}

QString RecordingOutput::errorString() const
{
    // The text set here goes before those of the placed files, so a cause noted in error_ is not
    // hidden by one a file recorded.
    for (const QString* text : {&error_, &primary_.errorText(), &full_.errorText(), &meta_.errorText()}) {
        if (!text->isEmpty())
            return *text;
    }
    return {};
}

bool RecordingOutput::sizesUnknown() const
{
    return settings_.format == Format::Wav && primary_.isStream();
}

QString RecordingOutput::mainName() const
{
    return isSigmf(settings_.format) ? fileNames(primary_.finalName(), Format::Sigmf).at(1)
                                             : primary_.finalName();
}

bool RecordingOutput::begin(quint32 sampleRate, int bytesPerSample)
{
    sampleRate_ = sampleRate;
    bytesPerSample_ = bytesPerSample;
    dataSize_ = 0;
    // The shift belongs to one run; it stays empty until writeScaled() has seen the last frame
    // counted.
    shift_.reset();
    if (!primary_.isOpen())
        return fail(primary_.errorText());
    switch (settings_.format) {
    case Format::Wav: {
        std::optional<AuxiChunk> auxi;
        if (settings_.auxi)
            auxi = auxiChunk(settings_.centreFrequency, sampleRate);
        wav_ = std::make_unique<PcmWavWriter>(primary_, sampleRate, 8 * bytesPerSample, auxi);
        return wav_->begin();
    }
    case Format::Wav16:
    case Format::Sigmf16:
        // Nothing goes into the primary file yet: the shift depends on frames still to come, so
        // even the WAV header waits for finish().
        scale_ = std::make_unique<Wav16Scale>(bytesPerSample);
        // Beside the target, or where temporary files go when the target is a pipe or a device,
        // whose folder (/dev, /proc) takes no files.
        full_.setFinalName(primary_.isStream() ? QDir::temp().filePath(QStringLiteral("qvnlink-wav16"))
                                               : primary_.finalName());
        return full_.open();
    case Format::Sigmf:
        sigmf_ = std::make_unique<SigmfDataWriter>(primary_, bytesPerSample);
        return true;
    }
    return false;
}

bool RecordingOutput::append(const uchar* frames, qint64 bytes)
{
    bool written = false;
    switch (settings_.format) {
    case Format::Wav:
        // Without a successful begin() for this format there is no writer, and the append fails
        // instead of touching a null pointer.
        written = wav_ && wav_->append(reinterpret_cast<const char*>(frames), bytes);
        break;
    case Format::Wav16:
    case Format::Sigmf16:
        // The scale sees a buffer only after it was written whole, so the shift is worked out from
        // frames that can be read back.
        written = scale_ && full_.write(reinterpret_cast<const char*>(frames), bytes) == bytes;
        if (written)
            scale_->add(frames, bytes);
        break;
    case Format::Sigmf:
        written = sigmf_ && sigmf_->append(frames, bytes);
        break;
    }
    // Counted only on success, because frames() is derived from this and decides how much
    // writeScaled() reads back and which sizes the headers get.
    if (written)
        dataSize_ += quint64(bytes);
    return written;
}

bool RecordingOutput::finish(quint64 maxChunkSize)
{
    bool done = false;
    switch (settings_.format) {
    case Format::Wav:
        done = wav_ && wav_->finish(maxChunkSize) && primary_.commit();
        break;
    case Format::Wav16:
        done = finishWav16(maxChunkSize);
        break;
    case Format::Sigmf:
        done = sigmf_ && finishSigmf(sigmf_->sha512(), "ci32_le");
        break;
    case Format::Sigmf16: {
        // The checksum is taken over the shifted 16-bit bytes, which are what the dataset holds,
        // not over the frames in full_.
        QCryptographicHash hash(QCryptographicHash::Sha512);
        done = writeScaled(&hash) && finishSigmf(QString::fromLatin1(hash.result().toHex()), "ci16_le");
        break;
    }
    }
    if (!done) {
        cancel();
        // Used when neither this object nor a placed file has noted a reason, so that the caller
        // still gets a text.
        if (errorString().isEmpty())
            error_ = PlacedFile::cannotWriteText(primary_.finalName(), primary_.errorString());
    }
    return done;
}

bool RecordingOutput::finishWav16(quint64 maxChunkSize)
{
    if (!scale_ || !full_.isOpen())
        return false;
    std::optional<AuxiChunk> auxi;
    if (settings_.auxi)
        auxi = auxiChunk(settings_.centreFrequency, sampleRate_);
    const PcmWavWriter writer(primary_, sampleRate_, 16, auxi);
    // Two channels of two bytes. 1000 frames of 32-bit samples take 8000 bytes in full_ but 4000
    // here.
    const quint64 size16 = quint64(frames()) * 4;
    // The size is known before the first 16-bit sample is written, so an RF64 header goes in
    // front at once and nothing has to move.
    const bool rf64 = quint64(writer.headerSize()) + size16 - 8 > maxChunkSize;
    const QByteArray header = writer.header(size16, rf64);
    // The order matters: header, samples, then the commit, and the first failure stops the rest,
    // so an incomplete WAV is not put in place.
    if (primary_.write(header) != header.size() || !writeScaled(nullptr) || !primary_.commit())
        return false;
    full_.cancel();
    return true;
}

// Second pass of the scaled formats. It reads full_ from its start and appends to wherever the
// primary file stands, so a WAV header must be written before the call. A hash, if given, takes in
// the same bytes the file gets.
bool RecordingOutput::writeScaled(QCryptographicHash* hash)
{
    if (!scale_ || !full_.isOpen() || !full_.seek(0))
        return false;
    shift_ = scale_->shift();
    constexpr qint64 ChunkFrames = 16384;
    const int frameBytes = 2 * bytesPerSample_;
    QByteArray in(ChunkFrames * frameBytes, Qt::Uninitialized);
    QByteArray out(ChunkFrames * 4, Qt::Uninitialized);
    for (quint64 left = quint64(frames()); left > 0;) {
        // 20000 frames go in two rounds, 16384 and then 3616, so memory use does not grow with the
        // recording.
        const qint64 count = qint64(qMin<quint64>(left, ChunkFrames));
        if (full_.read(in.data(), count * frameBytes) != count * frameBytes) {
            // The failure is in reading the temporary file, so its reason is noted here under the
            // name the user asked for.
            error_ = PlacedFile::cannotWriteText(primary_.finalName(), full_.errorString());
            return false;
        }
        // The count is in samples, two to a frame, while the loop counts frames.
        Wav16Scale::apply(reinterpret_cast<const uchar*>(in.constData()), 2 * count, bytesPerSample_, *shift_,
                          reinterpret_cast<uchar*>(out.data()));
        if (primary_.write(out.constData(), count * 4) != count * 4)
            return false;
        if (hash)
            hash->addData(QByteArrayView(out.constData(), count * 4));
        left -= quint64(count);
    }
    return true;
}

bool RecordingOutput::finishSigmf(const QString& sha512, const char* dataType)
{
    SigmfMeta meta;
    meta.dataType = QLatin1String(dataType);
    meta.sampleRate = sampleRate_;
    // Without a known frequency the field is left unset rather than given as 0 Hz.
    if (settings_.centreFrequency)
        meta.centreFrequency = double(*settings_.centreFrequency);
    meta.hardware = settings_.hardware;
    meta.description = settings_.description;
    meta.sha512 = sha512;
    meta_.setFinalName(fileNames(primary_.finalName(), Format::Sigmf).at(1));
    const QByteArray json = meta.toJson();
    // Both files complete and on the disk before either is renamed, the dataset first: a reader
    // that finds the metadata finds its dataset whole, and when the dataset cannot be placed the
    // metadata is not placed either.
    if (!meta_.open() || meta_.write(json) != json.size() || !primary_.sync() || !meta_.sync() || !primary_.commit())
        return false;
    // The decoded frames are needed until the dataset is in place; plain SigMF never opened this
    // file.
    full_.cancel();
    if (meta_.commit())
        return true;
    // The new dataset is in place, its metadata is not: an older metadata file of that name would
    // now describe a dataset that is gone (its checksum no longer fits), so it goes too.
    const QByteArray stale = QFile::encodeName(meta_.finalName());
    struct stat status {};
    // lstat looks at the name itself, so a symbolic link, like a directory or a device, is not a
    // regular file here and is left alone.
    if (::lstat(stale.constData(), &status) == 0 && S_ISREG(status.st_mode))
        ::unlink(stale.constData());
    return false;
}

void RecordingOutput::cancel()
{
    full_.cancel();
    meta_.cancel();
    // The primary file belongs to the caller and may not be open at this point, so that is checked
    // first.
    if (primary_.isOpen())
        primary_.cancel();
}
