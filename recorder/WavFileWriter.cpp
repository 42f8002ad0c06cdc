#include "recorder/WavFileWriter.h"

#include "recorder/RecordingDecoder.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

WavFileWriter::WavFileWriter(const QString& fileName) : fileName_(fileName) {}

WavFileWriter::~WavFileWriter()
{
    cancel();
}

bool WavFileWriter::open(RecordFlags flags, quint32 announcedLength)
{
    cancel();
    flags_ = flags;
    dataSize_ = 0;
    error_.clear();

    // A name of our own beside the final file (same folder, so the rename cannot cross file
    // systems); NewOnly never takes over a file that is already there.
    const QFileInfo info(fileName_);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = info.dir().filePath(QStringLiteral(".%1.%2.part")
                                                     .arg(info.fileName())
                                                     .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        temporary_.setFileName(name);
        if (temporary_.open(QIODevice::ReadWrite | QIODevice::NewOnly))
            break;
        if (temporary_.error() != QFileDevice::OpenError || !QFileInfo::exists(name))
            return fail(temporary_.errorString());
    }
    if (!temporary_.isOpen())
        return fail(temporary_.errorString());

    uchar header[WavHeaderSize];
    writeWavHeader(flags, announcedLength, header);
    if (temporary_.write(reinterpret_cast<const char*>(header), WavHeaderSize) != WavHeaderSize)
        return fail(temporary_.errorString());
    return true;
}

int WavFileWriter::appendBlock(const uchar* block, bool swap)
{
    uchar samples[MaxDecodedBlockBytes];
    const int size = decodeRecordingBlock(block, flags_, swap, samples);
    if (!temporary_.isOpen() || temporary_.write(reinterpret_cast<const char*>(samples), size) != size) {
        fail(temporary_.errorString());
        return -1;
    }
    dataSize_ += quint64(size);
    return size;
}

bool WavFileWriter::finish(quint64 maxChunkSize)
{
    if (!temporary_.isOpen())
        return fail(QStringLiteral("The file was not opened."));
    if (!finishWav(temporary_, maxChunkSize) || !temporary_.flush())
        return fail(temporary_.errorString());
    temporary_.close();
    // rename() replaces the final file in one step, so it is either the old one or the new one.
    if (std::rename(QFile::encodeName(temporary_.fileName()).constData(),
                    QFile::encodeName(fileName_).constData())
        != 0) {
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    }
    temporary_.setFileName(QString());
    return true;
}

void WavFileWriter::cancel()
{
    if (temporary_.fileName().isEmpty())
        return;
    temporary_.close();
    temporary_.remove();
    temporary_.setFileName(QString());
}

bool WavFileWriter::fail(const QString& reason)
{
    error_ = reason.isEmpty() ? QStringLiteral("Unknown error") : reason;
    cancel();
    return false;
}
