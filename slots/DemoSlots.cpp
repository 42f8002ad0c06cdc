/*
 * Builds the demo records from the slot number alone. Slots 1 to 21 come from the station table
 * and the other 42 from a computed run of channels; flags, choices and words are remainders or
 * multiples of the slot number. The records are then joined in slot order into one block.
 */
#include "slots/DemoSlots.h"

#include "slots/SlotImage.h"

namespace {

// These values go into the record as they are, so their order matters: channelMode() reads 1 as
// DSB and 5 as CW.
enum Mode : quint8 { Auto, Dsb, Lsb, Usb, Ssb, Cw };

struct Station {
    const char* name;
    qint32 hertz;
    Mode mode;
};

// The position sets the slot: the first entry is slot 1. Names are Windows-1252 bytes, hence \xe4
// for the umlaut.
const Station Stations[] = {
    {"DCF77", 77'500, Cw},
    {"DLF Langwelle", 153'000, Dsb},
    {"Europe 1", 183'000, Dsb},
    {"BBC Radio 4 LW", 198'000, Dsb},
    {"RTL 234", 234'000, Dsb},
    {"Radio Caroline", 648'000, Dsb},
    {"Absolute Radio", 1'215'000, Dsb},
    {"Radio Dabanga", 1'422'000, Auto},
    {"160m CW", 1'830'000, Cw},
    {"80m SSB", 3'700'000, Lsb},
    {"DWD Pinneberg", 4'583'000, Usb},
    {"Shannon Volmet", 5'505'000, Usb},
    {"RNZ Pacific", 5'975'000, Dsb},
    {"Radio Rom\xe4nien", 6'030'000, Dsb},
    {"40m SSB", 7'100'000, Lsb},
    {"30m CW", 10'120'000, Cw},
    {"20m SSB", 14'200'000, Usb},
    {"WWV", 15'000'000, Dsb},
    {"17m SSB", 18'130'000, Usb},
    {"CB Kanal 9", 27'065'000, Ssb},
    {"10m FT8", 28'074'000, Usb},
};

constexpr int StationCount = int(sizeof Stations / sizeof Stations[0]);

} // namespace

SlotRecord demoSlotRecord(int slot)
{
    SlotRecord record;
    if (slot <= StationCount) {
        const Station& station = Stations[slot - 1];
        record.setSlotName(station.name);
        // Records hold tenths of a hertz: 77'500 Hz becomes 775'000.
        record.setFrequency(station.hertz * 10);
        record.setMode(station.mode);
    } else {
        // The remaining slots: a walk through the 49 m band in 5 kHz steps.
        const int channel = slot - StationCount;
        record.setSlotName(QByteArray("49m Kanal ") + QByteArray::number(channel));
        // Slot 22 is channel 1 and gets 59'050'001, which is 5905000.1 Hz; the last term puts a
        // fraction into most of these frequencies.
        record.setFrequency((5'900'000 + channel * 5'000) * 10 + (channel % 10));
        record.setMode(Mode(channel % 6));
    }
    record.setTagNumber(slot % 16);
    record.setKilohertzFlag(slot % 2);
    record.setOhmFlag(slot % 3 == 0);
    record.setDecibelFlag(slot % 5 == 0);
    record.setLowerEdgeChoice(quint8(slot % 8));
    record.setUpperEdgeChoice(quint8((slot / 8) % 8));
    record.setUnsignedWord(quint16(slot * 1000 + 7));
    // The factor runs through -1, 0 and 1, so both signs occur: slot 3 gives -33, slot 4 gives 0
    // and slot 5 gives 55.
    record.setSignedWord(qint16((slot % 3 - 1) * slot * 11));

    // Bytes outside the known fields, as the device's own firmware leaves them.
    QByteArray bytes = record.bytes();
    bytes[0] = char(slot);
    bytes[100] = char(0x5A);
    bytes[255] = char(0xA5 ^ slot);
    return SlotRecord(bytes);
}

QByteArray demoSlotBytes()
{
    QByteArray bytes;
    bytes.reserve(SlotImage::FullSize);
    for (int slot = 1; slot <= SlotImage::SlotCount; ++slot)
        bytes += demoSlotRecord(slot).bytes();
    return bytes;
}
