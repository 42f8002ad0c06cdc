/*
 * Streams decoded recording blocks into a placed WAV file. open() writes a provisional header,
 * appendBlock() decodes and appends, and finish() has finishWav() correct the sizes before the
 * file is committed.
 */
#include "recorder/WavFileWriter.h"

#include "recorder/RecordingDecoder.h"

WavFileWriter::WavFileWriter(const QString& fileName) : file_(fileName) {}

WavFileWriter::~WavFileWriter()
{
    cancel();
}

bool WavFileWriter::open(RecordFlags flags, quint32 announcedLength)
{
    // Kept for appendBlock(): the blocks must be decoded with the same flags the header describes.
    flags_ = flags;
    dataSize_ = 0;
    if (!file_.open())
        return false;
    uchar header[WavHeaderSize];
    writeWavHeader(flags, announcedLength, header);
    return file_.write(reinterpret_cast<const char*>(header), WavHeaderSize) == WavHeaderSize;
}

int WavFileWriter::appendBlock(const uchar* block, bool swap)
{
    uchar samples[MaxDecodedBlockBytes];
    const int size = decodeRecordingBlock(block, flags_, swap, samples);
    if (file_.write(reinterpret_cast<const char*>(samples), size) != size)
        return -1;
    // Counted only after a complete write, so a failed block does not enter dataSize().
    dataSize_ += quint64(size);
    return size;
}

bool WavFileWriter::finish(quint64 maxChunkSize)
{
    if (!file_.isOpen()) {
        file_.commit();   // names the file and why it cannot be placed
        return false;
    }
    // The sizes must be right before the commit; if they cannot be written, the temporary file is
    // dropped instead of being put in place.
    if (!finishWav(file_, maxChunkSize)) {
        file_.cancel();
        return false;
    }
    return file_.commit();
}

void WavFileWriter::cancel()
{
    file_.cancel();
}

QString WavFileWriter::errorString() const
{
    return file_.errorText();
}
