#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

// One memory slot of the device: 256 bytes, numbers little-endian. Only the fields below mean
// anything to us; every other byte travels unchanged between device, image and file.
class SlotRecord {
public:
    static constexpr int Size = 256;

    static constexpr int TagByteOffset = 1;
    static constexpr int SlotNameOffset = 18;
    static constexpr int SlotNameLength = 17;
    static constexpr int UpperEdgeChoiceOffset = 45;
    static constexpr int LowerEdgeChoiceOffset = 46;
    static constexpr int OhmFlagOffset = 47;
    static constexpr int DecibelFlagOffset = 48;
    static constexpr int KilohertzFlagOffset = 49;
    static constexpr int ModeOffset = 51;
    static constexpr int FrequencyOffset = 156;
    static constexpr int SignedWordOffset = 202;
    static constexpr int UnsignedWordOffset = 204;

    // A record of zeros.
    SlotRecord();
    // The first 256 bytes of bytes; a shorter run is completed with zeros.
    explicit SlotRecord(QByteArrayView bytes);

    const QByteArray& bytes() const { return bytes_; }

    quint8 tagByte() const { return byteAt(TagByteOffset); }
    int tagNumber() const { return tagByte() & 15; }
    // The name's 8-bit characters up to the first zero byte, at most 17.
    QByteArray slotName() const;
    quint8 upperEdgeChoice() const { return byteAt(UpperEdgeChoiceOffset); }
    quint8 lowerEdgeChoice() const { return byteAt(LowerEdgeChoiceOffset); }
    quint8 ohmFlag() const { return byteAt(OhmFlagOffset); }
    quint8 decibelFlag() const { return byteAt(DecibelFlagOffset); }
    quint8 kilohertzFlag() const { return byteAt(KilohertzFlagOffset); }
    quint8 mode() const { return byteAt(ModeOffset); }
    qint32 frequency() const;
    qint16 signedWord() const;
    quint16 unsignedWord() const;

    // The device keeps bits 6 and 7 of the tag byte set and bits 4 and 5 clear.
    static constexpr quint8 tagByteFor(int number) { return quint8((number & 15) | 192); }
    // The name as stored: the first 17 bytes, filled with blanks to 17.
    static QByteArray storedName(QByteArrayView name8bit);

    void setTagNumber(int number) { setByte(TagByteOffset, tagByteFor(number)); }
    void setSlotName(QByteArrayView name8bit);
    void setUpperEdgeChoice(quint8 v) { setByte(UpperEdgeChoiceOffset, v); }
    void setLowerEdgeChoice(quint8 v) { setByte(LowerEdgeChoiceOffset, v); }
    void setOhmFlag(quint8 v) { setByte(OhmFlagOffset, v); }
    void setDecibelFlag(quint8 v) { setByte(DecibelFlagOffset, v); }
    void setKilohertzFlag(quint8 v) { setByte(KilohertzFlagOffset, v); }
    void setMode(quint8 v) { setByte(ModeOffset, v); }
    void setFrequency(qint32 tenths);
    void setSignedWord(qint16 v);
    void setUnsignedWord(quint16 v);

private:
    quint8 byteAt(int offset) const { return quint8(bytes_.at(offset)); }
    void setByte(int offset, quint8 v) { bytes_[offset] = char(v); }

    QByteArray bytes_;
};
