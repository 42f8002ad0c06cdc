// The layout detector on any bytes: the input is the raw data, in a heap buffer of exactly its
// size, so AddressSanitizer catches any read past it. Every layout's walk must count the pieces
// and pairs the block decoder decodes, and the layout it picks must fit and be the best one.

#include "fuzz/FuzzCheck.h"
#include "recording/LayoutDetection.h"
#include "recording/RecordingDecoder.h"

#include <QByteArrayView>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<uchar[]> bytes(new uchar[size ? size : 1]);
    if (size)
        std::memcpy(bytes.get(), data, size);
    const LayoutDetection detection =
        LayoutDetection::examine(QByteArrayView(reinterpret_cast<const char*>(bytes.get()), qsizetype(size)));

    const int blocks = int(std::min<size_t>(size / RecordingBlockSize, LayoutDetection::BlocksExamined));
    check(detection.blocks() == blocks);
    std::unique_ptr<uchar[]> out(new uchar[MaxDecodedBlockBytes]);
    for (const int piece : LayoutDetection::SubBlockSizes) {
        const LayoutDetection::Evidence& evidence = detection.evidence(piece);
        check(evidence.subBlockSize == piece);
        check(evidence.pieces == blocks * (RecordingBlockSize / piece));
        check(evidence.untidyEnds <= evidence.faultyPieces && evidence.faultyPieces <= evidence.pieces);
        check(evidence.longCodes <= 2 * evidence.pairs);
        check(evidence.faultyPieces <= evidence.untidyEnds + evidence.longCodes);

        const RecordFlags flags = RecordFlags::recording(1, piece);
        qint64 pairs = 0;
        int faultyPieces = 0;
        for (int b = 0; b < blocks; ++b) {
            // The decoder judges each block by the same evidence.
            const DecodedBlock decoded =
                decodeRecordingBlockJudged(bytes.get() + b * RecordingBlockSize, flags, false, out.get());
            pairs += decoded.bytes / 8;
            faultyPieces += decoded.faultyPieces;
        }
        check(evidence.pairs == pairs);
        check(evidence.faultyPieces == faultyPieces);
        check(detection.fits(piece) == (evidence.pieces > 0 && 4 * evidence.faultyPieces <= evidence.pieces));
    }

    if (const std::optional<int> chosen = detection.subBlockSize()) {
        check(detection.fits(*chosen));
        const LayoutDetection::Evidence& best = detection.evidence(*chosen);
        for (const int piece : LayoutDetection::SubBlockSizes) {
            const LayoutDetection::Evidence& other = detection.evidence(piece);
            check(!detection.fits(piece)
                  || qint64(best.faultyPieces) * other.pieces <= qint64(other.faultyPieces) * best.pieces);
        }
    } else {
        for (const int piece : LayoutDetection::SubBlockSizes)
            check(!detection.fits(piece));
    }
    return 0;
}
