#pragma once

// The link's own wire vocabulary: the framing of what the device sends, the codes the link itself
// asks and answers (which program runs, the identity, the common replies), the values of the
// reply state that are not device codes, and the little-endian helpers. Each feature keeps its
// command bytes, reply codes and message sizes in its own protocol header (RecorderProtocol.h,
// ScanProtocol.h, SlotProtocol.h, UpdateProtocol.h); the link, the features, the simulator and
// the tests all take them from there, so the two sides of the conversation cannot drift apart.
// Pure header: no Qt object, no I/O, nothing to link.

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

namespace Wire {

// --- Framing -----------------------------------------------------------------------------------
// Every frame from the device: a length word that counts itself, then the payload.
constexpr int LengthWordSize = 4;
constexpr int WordSize = 4;
constexpr int MinPayload = 4;
constexpr int MaxPayload = 8200;

// --- Commands (first byte of what we send) ---------------------------------------------------------
namespace Command {
constexpr quint8 Status = 85;                // which program runs
constexpr quint8 Identity = 18;              // LAN driver version, device number, software version
}  // namespace Command

// --- Replies in the common table (code = bits 0-7 of the first word) -----------------------------
namespace Reply {
constexpr qint32 Acknowledge = 0;           // acknowledged / step done
constexpr qint32 NoEffect = 2;              // passes without touching the reply state
constexpr qint32 Identity = 18;             // two words
constexpr qint32 DeviceSoftware = 85;       // device software runs
constexpr qint32 FactoryImage = 90;         // factory image runs
constexpr qint32 Skipped = 192;             // two words, skipped
// Negative acknowledgements the device sends and the program sets itself.
constexpr qint32 NotLoaded = 4;             // also: the erase wait ran out
constexpr qint32 NoReply = 5;               // set by the reply timer and a failed send
constexpr qint32 DataFailure = 6;           // also: a malformed scan column
constexpr int IdentitySize = 8;
constexpr int SkippedSize = 8;
}  // namespace Reply

// --- Values of the reply state that are not device codes ------------------------------------------
constexpr qint32 NothingYet = -1;            // set before a wait: nothing received yet

// --- Little-endian helpers ------------------------------------------------------------------------
constexpr quint32 wordAt(const quint8* p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

inline quint32 wordAt(const QByteArray& bytes, qsizetype offset)
{
    return wordAt(reinterpret_cast<const quint8*>(bytes.constData()) + offset);
}

constexpr quint16 halfAt(const quint8* p)
{
    return quint16(p[0] | p[1] << 8);
}

inline quint16 halfAt(const QByteArray& bytes, qsizetype offset)
{
    return halfAt(reinterpret_cast<const quint8*>(bytes.constData()) + offset);
}

inline void appendWord(QByteArray& bytes, quint32 word)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(static_cast<char>((word >> shift) & 0xFF));
}

inline void appendHalf(QByteArray& bytes, quint16 half)
{
    bytes.append(static_cast<char>(half & 0xFF));
    bytes.append(static_cast<char>(half >> 8));
}

inline QByteArray wordBytes(quint32 word)
{
    QByteArray bytes;
    bytes.reserve(WordSize);
    appendWord(bytes, word);
    return bytes;
}

// --- Frames -----------------------------------------------------------------------------------------
// The length word of a frame that carries `payloadSize` bytes. Only for a sender that has to send a
// length word apart from its payload; whole frames are made with frame().
constexpr quint32 lengthWordFor(qsizetype payloadSize)
{
    return quint32(payloadSize + LengthWordSize);
}

// The payload size a length word announces (negative for a word smaller than itself).
constexpr qint64 payloadSizeOf(quint32 lengthWord)
{
    return qint64(lengthWord) - LengthWordSize;
}

// A frame as the device sends it: the length word, then the payload.
inline QByteArray frame(QByteArrayView payload)
{
    QByteArray bytes;
    bytes.reserve(LengthWordSize + payload.size());
    appendWord(bytes, lengthWordFor(payload.size()));
    bytes.append(payload);
    return bytes;
}

}  // namespace Wire
