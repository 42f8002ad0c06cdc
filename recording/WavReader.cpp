/*
 * Parses a WAV header chunk by chunk, then hands out the samples in whole frames. open() has to
 * succeed first: it walks the chunks up to "data", leaves the device at the first sample and
 * settles how many bytes count as samples. read() goes on from where the device stands and counts
 * against that size, so nobody else may move the device in between. A failure in open() leaves its
 * reason in error_, while a failed read() shows only in its return value.
 */
#include "recording/WavReader.h"

#include <QByteArray>
#include <QIODevice>
#include <QtEndian>

#include <cstring>

namespace {

constexpr quint32 Unknown32 = 0xFFFFFFFFu;
constexpr quint16 FormatPcm = 1;
constexpr quint16 FormatExtensible = 0xFFFE;

bool readExactly(QIODevice& device, uchar* out, qint64 count)
{
    return device.read(reinterpret_cast<char*>(out), count) == count;
}

} // namespace

// Returns false so that a caller can store the reason and leave in one statement.
bool WavReader::fail(const QString& reason)
{
    error_ = reason;
    return false;
}

bool WavReader::readFormat(qint64 size)
{
    // The size comes straight from the file and sets the allocation below, hence the upper bound;
    // the fields read here need the first 16 bytes.
    if (size < 16 || size > 1024)
        return fail(QStringLiteral("The format chunk is damaged."));
    QByteArray bytes(size, '\0');
    auto* fmt = reinterpret_cast<uchar*>(bytes.data());
    if (!readExactly(device_, fmt, size))
        return fail(QStringLiteral("The file ends inside its format chunk."));
    quint16 tag = qFromLittleEndian<quint16>(fmt);
    channels_ = qFromLittleEndian<quint16>(fmt + 2);
    sampleRate_ = qFromLittleEndian<quint32>(fmt + 4);
    const int blockAlign = qFromLittleEndian<quint16>(fmt + 12);
    const int bits = qFromLittleEndian<quint16>(fmt + 14);
    // The subformat GUID of an extensible format starts with the plain format's tag.
    if (tag == FormatExtensible && size >= 40)
        tag = qFromLittleEndian<quint16>(fmt + 24);
    if (tag != FormatPcm || (bits != 16 && bits != 24 && bits != 32))
        return fail(QStringLiteral("Only integer PCM samples of 16, 24 or 32 bits can be read (format %1, %2 bits).")
                        .arg(tag)
                        .arg(bits));
    bytesPerSample_ = bits / 8;
    // This also makes frameBytes() nonzero, which open() and read() rely on when they divide by
    // it.
    if (channels_ < 1 || sampleRate_ == 0 || blockAlign != channels_ * bytesPerSample_)
        return fail(QStringLiteral("The format chunk is damaged."));
    return true;
}

bool WavReader::open()
{
    uchar head[12];
    if (!readExactly(device_, head, 12))
        return fail(QStringLiteral("The file is too short for a WAV file."));
    const QByteArray form(reinterpret_cast<const char*>(head), 4);
    rf64_ = form == "RF64" || form == "BW64";
    if ((form != "RIFF" && !rf64_) || std::memcmp(head + 8, "WAVE", 4) != 0)
        return fail(QStringLiteral("This is no WAV file."));

    bool haveFormat = false;
    std::optional<quint64> ds64DataSize;
    for (;;) {
        uchar chunk[8];
        if (!readExactly(device_, chunk, 8))
            return fail(QStringLiteral("The file has no sample data."));
        const QByteArray id(reinterpret_cast<const char*>(chunk), 4);
        const quint32 size = qFromLittleEndian<quint32>(chunk + 4);
        // The start of the chunk's body: the seek to the next chunk counts from here, however much
        // of the body a branch has read.
        const qint64 start = device_.pos();
        if (id == "data") {
            if (!haveFormat)
                return fail(QStringLiteral("The samples come before their format."));
            dataOffset_ = start;
            // The 64-bit size counts only when the 32-bit field is all ones and a ds64 chunk came
            // earlier.
            dataSize_ = size == Unknown32 && ds64DataSize ? *ds64DataSize : size;
            const qint64 there = device_.size() - start;
            if (!device_.isSequential() && quint64(qMax<qint64>(there, 0)) < dataSize_)
                dataSize_ = quint64(qMax<qint64>(there, 0));
            // Drops a partial last frame: with 6-byte frames, 100 bytes become 96.
            dataSize_ -= dataSize_ % quint64(frameBytes());
            return true;
        }
        if (id == "fmt ") {
            if (!readFormat(size))
                return false;
            haveFormat = true;
        } else if (id == "ds64" && rf64_) {
            uchar sizes[16];
            if (size < 16 || !readExactly(device_, sizes, 16))
                return fail(QStringLiteral("The ds64 chunk is damaged."));
            ds64DataSize = qFromLittleEndian<quint64>(sizes + 8);
        } else if (id == "auxi") {
            QByteArray body(qMin<qint64>(size, AuxiChunk::BodySize), '\0');
            if (!readExactly(device_, reinterpret_cast<uchar*>(body.data()), body.size()))
                return fail(QStringLiteral("The file ends inside its auxi chunk."));
            auxi_ = AuxiChunk::parse(reinterpret_cast<const uchar*>(body.constData()), body.size());
        }
        // Chunks take an even number of bytes.
        if (!device_.seek(start + qint64(size) + (size & 1)))
            return fail(QStringLiteral("The file has no sample data."));
    }
}

qint64 WavReader::read(char* out, qint64 maxBytes)
{
    const quint64 left = dataSize_ - dataRead_;
    qint64 want = qint64(qMin<quint64>(quint64(maxBytes), left));
    want -= want % frameBytes();
    if (want <= 0)
        return 0;
    qint64 done = 0;
    // A device may deliver less than asked for, so reading goes on until the request is met or
    // nothing more comes.
    while (done < want) {
        const qint64 n = device_.read(out + done, want - done);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += n;
    }
    done -= done % frameBytes();
    dataRead_ += quint64(done);
    return done;
}
