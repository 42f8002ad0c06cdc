#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <vector>

// The bytes of a file upload to the recorder: after the start command (RecorderProtocol), the
// file goes out in chunks of 256 bytes, each led by its file offset, and the device acknowledges
// every 1024 bytes.

constexpr int UploadChunkLength = 260;
constexpr int UploadChunkData = 256;
constexpr int UploadGroupBytes = 1024;
constexpr quint8 UploadFiller = 0xFF;

// Only a name whose extension is exactly ".HEX" (upper case) is uploaded; ".hex", ".Hex" or no
// extension are refused.
bool isUploadFileName(const QString& path);

// One chunk: the offset as a little-endian word, then the file bytes from the offset on (at most
// 256 of `fileBytes` are used) reversed in groups of four: the file byte at offset + i stands at
// chunk position 4 + (i xor 3). Positions no file byte fills hold 0xFF.
QByteArray uploadChunk(quint32 offset, QByteArrayView fileBytes);

// The progress bar before the chunk at `offset` goes out: 100 x offset / length, truncated.
int uploadProgress(quint32 offset, quint32 length);

// The order of an upload of `length` bytes. At every offset that is a multiple of 1024 (the
// start command's acknowledgement included) the device's answer is awaited; then a chunk goes
// out while the offset is below the length, and the upload finishes at the first offset past
// the file. So a length that is a multiple of 1024 has its last group acknowledged before the
// upload finishes, and a last short group is not waited for.
struct UploadStep {
    enum Kind { AwaitAcknowledgement, SendChunk, Finish };
    Kind kind;
    quint32 offset;
    bool operator==(const UploadStep& other) const
    {
        return kind == other.kind && offset == other.offset;
    }
};
std::vector<UploadStep> uploadSteps(quint32 length);
