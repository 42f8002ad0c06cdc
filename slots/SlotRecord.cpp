/*
 * Wraps one slot's bytes and turns fields at fixed offsets into numbers and names, and back. Both
 * constructors leave exactly 256 bytes and the setters overwrite in place, so the offsets stay
 * inside the array and untouched bytes survive.
 */
#include "slots/SlotRecord.h"

#include <QtEndian>

SlotRecord::SlotRecord()
    : bytes_(Size, '\0')
{
}

SlotRecord::SlotRecord(QByteArrayView bytes)
    : bytes_(bytes.first(qMin<qsizetype>(bytes.size(), Size)).toByteArray())
{
    // Adds nothing when 256 bytes were given; 200 given bytes get 56 zeros.
    bytes_.append(Size - bytes_.size(), '\0');
}

QByteArray SlotRecord::slotName() const
{
    const QByteArray field = bytes_.mid(SlotNameOffset, SlotNameLength);
    // A name that fills all 17 bytes has no zero, so the whole field is returned.
    const qsizetype end = field.indexOf('\0');
    return end < 0 ? field : field.left(end);
}

qint32 SlotRecord::frequency() const
{
    return qFromLittleEndian<qint32>(bytes_.constData() + FrequencyOffset);
}

qint16 SlotRecord::signedWord() const
{
    return qFromLittleEndian<qint16>(bytes_.constData() + SignedWordOffset);
}

quint16 SlotRecord::unsignedWord() const
{
    return qFromLittleEndian<quint16>(bytes_.constData() + UnsignedWordOffset);
}

QByteArray SlotRecord::storedName(QByteArrayView name8bit)
{
    QByteArray name = name8bit.first(qMin<qsizetype>(name8bit.size(), SlotNameLength)).toByteArray();
    // Blanks are not zeros, so "CW" reads back through slotName() with 15 trailing blanks.
    name.append(SlotNameLength - name.size(), ' ');
    return name;
}

void SlotRecord::setSlotName(QByteArrayView name8bit)
{
    bytes_.replace(SlotNameOffset, SlotNameLength, storedName(name8bit));
}

void SlotRecord::setFrequency(qint32 tenths)
{
    qToLittleEndian(tenths, bytes_.data() + FrequencyOffset);
}

void SlotRecord::setSignedWord(qint16 v)
{
    qToLittleEndian(v, bytes_.data() + SignedWordOffset);
}

void SlotRecord::setUnsignedWord(quint16 v)
{
    qToLittleEndian(v, bytes_.data() + UnsignedWordOffset);
}
