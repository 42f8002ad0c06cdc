#pragma once

#include "slots/SlotImage.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The slots as channels for other receiver programs: a name, a frequency in Hz, a mode and a
// bandwidth. Slots without a record, and empty ones (no name and frequency 0), are left out.

enum class ChannelMode { Am, Dsb, Lsb, Usb, Cw };

struct SlotChannel {
    int slot = 0;
    QString name;       // without the blanks that fill the field
    double hertz = 0;   // the record counts tenths of a hertz
    ChannelMode mode = ChannelMode::Am;
    int bandwidth = 0;  // Hz
    int tag = 0;
};

// The record's mode (0 Auto, 1 DSB, 2 LSB, 3 USB, 4 SSB, 5 CW) as a demodulator: Auto and values
// without a text become AM; SSB becomes LSB below 10 MHz and USB from 10 MHz on, as amateur
// bands use them.
ChannelMode channelMode(quint8 slotMode, double hertz);
// A filter that suits the mode: 10 kHz for AM and DSB, 2.8 kHz for LSB and USB, 500 Hz for CW.
int channelBandwidth(ChannelMode mode);
// The rule above in words, for --help.
QString channelModeRule();

QList<SlotChannel> slotChannels(const SlotImage& image);

// GQRX's bookmarks.csv: a tag section ("Tag n" for the slot's tag number, one colour each), a
// blank line, then "Frequency; Name; Modulation; Bandwidth; Tags" with the frequency in whole Hz.
// A ';' in a name, which would split its line, becomes ','; a control character (a line break
// would start a bogus bookmark) is written as a visible escape, as escapedDeviceText does.
QByteArray gqrxBookmarks(const SlotImage& image);
// An SDR++ frequency-manager list as its Import reads it: {"bookmarks": {name: {"frequency",
// "bandwidth", "mode"}}} with SDR++'s mode numbers. Names are the keys: a slot without a name is
// "Slot n", and a name used before gets " (slot n)".
QByteArray sdrppBookmarks(const SlotImage& image);
