/*
 * Turns a slot image into bookmark lists for GQRX and SDR++. slotChannels() leaves out empty slots
 * and derives hertz, mode and bandwidth for the rest; both writers start from its list, so they
 * agree on which slots count. GQRX gets lines of fields split at semicolons after a table of tags,
 * SDR++ a JSON object keyed by name.
 */
#include "slots/SlotChannels.h"

#include "link/DeviceText.h"
#include "slots/Windows1252.h"

#include <QColor>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

constexpr double SideBandSplitHertz = 10e6;

// Removes spaces at the end only. A name made of nothing but spaces becomes empty, so its slot
// counts as unnamed.
QString withoutTrailingBlanks(QString text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
        --end;
    text.truncate(end);
    return text;
}

const char* gqrxModulation(ChannelMode mode)
{
    // There is no default, so a compiler's switch warning can point out a mode that is added
    // later.
    switch (mode) {
    case ChannelMode::Lsb: return "LSB";
    case ChannelMode::Usb: return "USB";
    case ChannelMode::Cw: return "CW-U";
    case ChannelMode::Am:
    case ChannelMode::Dsb: break;
    }
    return "AM";   // GQRX has no DSB of its own; its AM receives both side bands
}

// The demodulator numbers of SDR++'s radio: NFM 0, WFM 1, AM 2, DSB 3, USB 4, CW 5, LSB 6, RAW 7.
int sdrppMode(ChannelMode mode)
{
    switch (mode) {
    case ChannelMode::Dsb: return 3;
    case ChannelMode::Usb: return 4;
    case ChannelMode::Cw: return 5;
    case ChannelMode::Lsb: return 6;
    case ChannelMode::Am: break;
    }
    return 2;
}

// Used for the tag table and for the bookmark lines, because the two have to spell a tag alike.
QString gqrxTag(int tag)
{
    return QStringLiteral("Tag %1").arg(tag);
}

} // namespace

ChannelMode channelMode(quint8 slotMode, double hertz)
{
    switch (slotMode) {
    case 1: return ChannelMode::Dsb;
    case 2: return ChannelMode::Lsb;
    case 3: return ChannelMode::Usb;
    // Exactly 10 MHz is already USB; 7.1 MHz gives LSB and 27.065 MHz gives USB.
    case 4: return hertz < SideBandSplitHertz ? ChannelMode::Lsb : ChannelMode::Usb;
    case 5: return ChannelMode::Cw;
    default: return ChannelMode::Am;
    }
}

int channelBandwidth(ChannelMode mode)
{
    switch (mode) {
    case ChannelMode::Lsb:
    case ChannelMode::Usb: return 2800;
    case ChannelMode::Cw: return 500;
    case ChannelMode::Am:
    case ChannelMode::Dsb: break;
    }
    return 10000;
}

QString channelModeRule()
{
    // Repeats by hand what the mode, bandwidth and split values above say, so a change there needs
    // one here too.
    return QStringLiteral(
        "Modes: Auto -> AM (10 kHz), DSB -> AM in gqrx and DSB in sdrpp (10 kHz), LSB -> LSB and USB -> USB "
        "(2.8 kHz), SSB -> LSB below 10 MHz and USB from 10 MHz (2.8 kHz), CW -> CW-U in gqrx and CW in sdrpp "
        "(500 Hz), any other value -> AM. Frequencies in Hz; empty slots (no name, frequency 0) are left out.");
}

QList<SlotChannel> slotChannels(const SlotImage& image)
{
    QList<SlotChannel> channels;
    for (int slot = 1; slot <= SlotImage::SlotCount; ++slot) {
        const auto record = image.record(slot);
        if (!record)
            continue;
        SlotChannel channel;
        channel.slot = slot;
        channel.name = withoutTrailingBlanks(fromWindows1252(record->slotName()));
        // Both must hold: a named slot at frequency 0 stays in the list, and so does an unnamed
        // one with a frequency. The writers therefore have to cope with empty names.
        if (channel.name.isEmpty() && record->frequency() == 0)
            continue;
        // From tenths to hertz, keeping the fraction: 59'050'001 becomes 5905000.1. The mode comes
        // after it because SSB depends on the hertz value.
        channel.hertz = record->frequency() / 10.0;
        channel.mode = channelMode(record->mode(), channel.hertz);
        channel.bandwidth = channelBandwidth(channel.mode);
        channel.tag = record->tagNumber();
        channels.append(channel);
    }
    return channels;
}

QByteArray gqrxBookmarks(const SlotImage& image)
{
    const QList<SlotChannel> channels = slotChannels(image);
    QList<int> tags;
    for (const SlotChannel& channel : channels) {
        if (!tags.contains(channel.tag))
            tags.append(channel.tag);
    }
    std::sort(tags.begin(), tags.end());

    QString text = QStringLiteral("# Tag name          ; color\n");
    // The hue has to stay below 360 for a valid colour: tag 15 gives 330.
    for (const int tag : tags)
        text += QStringLiteral("%1; %2\n").arg(gqrxTag(tag).leftJustified(20), QColor::fromHsv(tag * 22, 150, 230).name());
    text += QStringLiteral("\n# Frequency ; Name                     ; Modulation          ;  Bandwidth; Tags\n");
    for (const SlotChannel& channel : channels) {
        // One bookmark is one line of fields split at ';': a line break in a name would start a
        // bogus bookmark, and no control character belongs in GQRX's list.
        QString name = escapedDeviceText(channel.name);
        // Done after the escaping, so no semicolon can reach the line from either source; "A;B"
        // becomes "A,B".
        name.replace(QLatin1Char(';'), QLatin1Char(','));
        // Frequencies are rounded to whole hertz here. All fields go into one arg() call, which
        // fills the places in a single pass, so a name containing "%1" is left as it is. Padding
        // does not cut: a longer name only shifts the columns.
        text += QStringLiteral("%1; %2; %3; %4; %5\n")
                    .arg(QString::number(std::llround(channel.hertz)).rightJustified(12),
                         name.leftJustified(25),
                         QString::fromLatin1(gqrxModulation(channel.mode)).leftJustified(20),
                         QString::number(channel.bandwidth).rightJustified(10),
                         gqrxTag(channel.tag));
    }
    return text.toUtf8();
}

QByteArray sdrppBookmarks(const SlotImage& image)
{
    QJsonObject bookmarks;
    for (const SlotChannel& channel : slotChannels(image)) {
        // The name is the key, and inserting a key twice would overwrite the first bookmark. A
        // second "WWV" in slot 30 becomes "WWV (slot 30)"; if that is taken too, the suffix is
        // added again until the name is free.
        QString name = channel.name.isEmpty() ? QStringLiteral("Slot %1").arg(channel.slot) : channel.name;
        while (bookmarks.contains(name))
            name += QStringLiteral(" (slot %1)").arg(channel.slot);
        bookmarks.insert(name, QJsonObject{{QStringLiteral("frequency"), channel.hertz},
                                           {QStringLiteral("bandwidth"), double(channel.bandwidth)},
                                           {QStringLiteral("mode"), sdrppMode(channel.mode)}});
    }
    // QJsonObject keeps its keys sorted, so the bookmarks come out by name and not in slot order.
    return QJsonDocument(QJsonObject{{QStringLiteral("bookmarks"), bookmarks}}).toJson(QJsonDocument::Indented);
}
