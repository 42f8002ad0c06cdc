/*
 * Checks how slot records turn into bookmark lists for two radio programs, GQRX and SDR++. One
 * prepared image with the awkward cases goes through both exporters, and each output is parsed
 * back: the text split at line ends and semicolons, the JSON through Qt. The expected fields are
 * worked out again from the records, so the tests compare meaning and not bytes. Frequencies are
 * stored in tenths of a hertz, which the GQRX lines round to whole hertz and the JSON keeps.
 */
#include "slots/DemoSlots.h"
#include "slots/SlotChannels.h"

#include "SlotTestPrinters.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(SlotChannels, ModesMapToDemodulatorsAndFilters)
{
    // Mode 4 picks the sideband by frequency: LSB below 10 MHz, USB from exactly 10 MHz on, as the
    // pair 7.1e6 and 10e6 shows. Modes 2 and 3 are tried on the other side of that border, LSB at
    // 20 MHz and USB at 1 MHz, and keep their sideband. Mode 9 falls back to AM.
    const struct {
        quint8 mode;
        double hertz;
        ChannelMode expected;
        int bandwidth;
    } cases[] = {
        {0, 1e6, ChannelMode::Am, 10000},   {1, 1e6, ChannelMode::Dsb, 10000}, {2, 20e6, ChannelMode::Lsb, 2800},
        {3, 1e6, ChannelMode::Usb, 2800},   {4, 7.1e6, ChannelMode::Lsb, 2800}, {4, 10e6, ChannelMode::Usb, 2800},
        {5, 1e6, ChannelMode::Cw, 500},     {9, 1e6, ChannelMode::Am, 10000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " at " << c.hertz);
        EXPECT_EQ(channelMode(c.mode, c.hertz), c.expected);
        EXPECT_EQ(channelBandwidth(c.expected), c.bandwidth);
    }
}

// The demo slots, with slot 5 emptied (no name, frequency 0), slot 6 without a name, slot 7 at
// frequency 0 and slot 8 named as slot 9 is; slots beyond a short file have no record at all.
SlotImage exportImage()
{
    // Sixty records of 256 bytes each, so slots 61 to 63 are the ones without a record.
    QByteArray bytes = demoSlotBytes().left(60 * 256);
    const auto put = [&bytes](int slot, const SlotRecord& record) {
        bytes.replace(SlotImage::recordOffset(slot), 256, record.bytes());
    };
    SlotRecord empty = demoSlotRecord(5);
    empty.setSlotName("");
    empty.setFrequency(0);
    put(5, empty);
    SlotRecord unnamed = demoSlotRecord(6);
    unnamed.setSlotName("");
    put(6, unnamed);
    SlotRecord silent = demoSlotRecord(7);
    silent.setFrequency(0);
    put(7, silent);
    SlotRecord twin = demoSlotRecord(8);
    twin.setSlotName(demoSlotRecord(9).slotName());
    put(8, twin);
    SlotImage image;
    image.replaceContent(bytes);
    return image;
}

// The slots both exports must hold, in ascending order: 59 of them. Only slot 5 drops out, having
// neither name nor frequency; slots 6 and 7 lack just one of the two and stay.
QList<int> exportedSlots()
{
    QList<int> numbers;
    for (int slot = 1; slot <= 60; ++slot) {
        if (slot != 5)
            numbers.append(slot);
    }
    return numbers;
}

// Stored names are filled with spaces to 17 characters, which the exports leave out. The record is
// dereferenced unchecked, so the slot must have one.
QString trimmedName(int slot, const SlotImage& image)
{
    return QString::fromLatin1(image.record(slot)->slotName()).trimmed();
}

TEST(SlotChannels, GqrxBookmarksReadBackBySplitting)
{
    const SlotImage image = exportImage();
    const QStringList lines = QString::fromUtf8(gqrxBookmarks(image)).split(QLatin1Char('\n'));

    // As GQRX reads the file: tags up to the first empty line, then bookmarks of five fields.
    qsizetype at = 0;
    QStringList tags;
    for (; at < lines.size() && !lines.at(at).trimmed().isEmpty(); ++at) {
        if (lines.at(at).startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = lines.at(at).split(QLatin1Char(';'));
        ASSERT_EQ(fields.size(), 2) << lines.at(at).toStdString();
        EXPECT_TRUE(fields.at(1).trimmed().startsWith(QLatin1Char('#')));
        tags.append(fields.at(0).trimmed());
    }
    QList<QStringList> bookmarks;
    for (; at < lines.size(); ++at) {
        if (lines.at(at).trimmed().isEmpty() || lines.at(at).startsWith(QLatin1Char('#')))
            continue;
        QStringList fields = lines.at(at).split(QLatin1Char(';'));
        ASSERT_EQ(fields.size(), 5) << lines.at(at).toStdString();
        for (QString& field : fields)
            field = field.trimmed();
        bookmarks.append(fields);
    }

    const QList<int> numbers = exportedSlots();
    ASSERT_EQ(bookmarks.size(), numbers.size());
    // Indexed by the record's mode. Mode 4 has no fixed entry because its sideband depends on the
    // frequency, and a mode above 5 would run past the end.
    const char* const modulations[] = {"AM", "AM", "LSB", "USB", nullptr, "CW-U"};
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        const int slot = numbers.at(i);
        SCOPED_TRACE(slot);
        const SlotRecord record = *image.record(slot);
        const QStringList& fields = bookmarks.at(i);
        // Tenths of a hertz are rounded away: 59150003 becomes 5915000.
        EXPECT_EQ(fields.at(0).toLongLong(), std::llround(record.frequency() / 10.0));
        EXPECT_EQ(fields.at(1), trimmedName(slot, image));
        const double hertz = record.frequency() / 10.0;
        const QString modulation = record.mode() == 4 ? QString::fromLatin1(hertz < 10e6 ? "LSB" : "USB")
                                                      : QString::fromLatin1(modulations[record.mode()]);
        EXPECT_EQ(fields.at(2), modulation);
        EXPECT_EQ(fields.at(3).toInt(), modulation == QLatin1String("AM") ? 10000 : modulation == QLatin1String("CW-U") ? 500 : 2800);
        EXPECT_EQ(fields.at(4), QStringLiteral("Tag %1").arg(record.tagNumber()));
        EXPECT_TRUE(tags.contains(fields.at(4)));
    }
    EXPECT_EQ(bookmarks.at(0).at(0), QStringLiteral("77500"));
    EXPECT_EQ(bookmarks.at(0).at(1), QStringLiteral("DCF77"));
    // Index 4 is slot 6, since slot 5 has no line.
    EXPECT_EQ(bookmarks.at(4).at(1), QString());   // slot 6 has no name
}

// A bookmark is one line of five fields whatever its name holds: a ';' becomes ',', a control
// character a visible escape, as device text is written everywhere. JSON holds every name as is.
TEST(SlotChannels, ANameCannotSplitItsBookmark)
{
    const struct { QByteArray stored; const char* gqrx; } cases[] = {
        {"A;B", "A,B"},
        {"L1\nL2", "L1\\nL2"},
        {"C\rD", "C\\rD"},
        {"L1\r\nL2", "L1\\r\\nL2"},
        {"T\tB", "T\\tB"},
        {"E\x1b[2J", "E\\x1b[2J"},
        {"back\\slash", "back\\\\slash"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gqrx);
        QByteArray bytes = demoSlotBytes();
        // Slot 1's name field is 17 bytes from offset 18. Filling the name to exactly 17, A;B with
        // 14 spaces, keeps all later bytes in place.
        bytes.replace(18, 17, c.stored + QByteArray(17 - c.stored.size(), ' '));
        SlotImage image;
        image.replaceContent(bytes);
        const QStringList lines = QString::fromUtf8(gqrxBookmarks(image)).split(QLatin1Char('\n'));
        // Slot 1 is found by its frequency, as its name is what varies.
        const QStringList first = lines.filter(QStringLiteral("77500"));
        ASSERT_EQ(first.size(), 1);
        const QStringList fields = first.at(0).split(QLatin1Char(';'));
        ASSERT_EQ(fields.size(), 5) << first.at(0).toStdString();
        EXPECT_EQ(fields.at(1).trimmed(), QString::fromLatin1(c.gqrx));
        // One line for each of the 63 slots: the name has neither added nor swallowed a bookmark.
        EXPECT_EQ(lines.filter(QStringLiteral("; Tag ")).size(), 63);

        const QJsonObject bookmarks =
            QJsonDocument::fromJson(sdrppBookmarks(image)).object().value(QStringLiteral("bookmarks")).toObject();
        // The key is the name without its filling spaces, and the parser undoes JSON's own
        // escapes, so the stored text must come back unchanged.
        EXPECT_TRUE(bookmarks.contains(QString::fromLatin1(c.stored))) << bookmarks.keys().join(QLatin1Char('|')).toStdString();
    }
}

TEST(SlotChannels, SdrppListReadsBackWithQtJson)
{
    const SlotImage image = exportImage();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(sdrppBookmarks(image), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonObject bookmarks = document.object().value(QStringLiteral("bookmarks")).toObject();
    // Names are the keys of this object, so two slots with one name would leave a single entry.
    // The count shows that none was lost.
    ASSERT_EQ(bookmarks.size(), exportedSlots().size());

    // SDR++'s demodulators: AM 2, DSB 3, USB 4, CW 5, LSB 6.
    const int modes[] = {2, 3, 6, 4, -1, 5};
    for (const int slot : exportedSlots()) {
        SCOPED_TRACE(slot);
        const SlotRecord record = *image.record(slot);
        QString name = trimmedName(slot, image);
        // An unnamed slot is listed by its number.
        if (slot == 6)
            name = QStringLiteral("Slot 6");
        if (slot == 9)
            name += QStringLiteral(" (slot 9)");   // slot 8 took the name first
        ASSERT_TRUE(bookmarks.contains(name)) << name.toStdString();
        const QJsonObject bookmark = bookmarks.value(name).toObject();
        const double hertz = record.frequency() / 10.0;
        EXPECT_EQ(bookmark.value(QStringLiteral("frequency")).toDouble(), hertz);
        const int mode = record.mode() == 4 ? (hertz < 10e6 ? 6 : 4) : modes[record.mode()];
        EXPECT_EQ(bookmark.value(QStringLiteral("mode")).toInt(), mode);
        EXPECT_EQ(bookmark.value(QStringLiteral("bandwidth")).toDouble(), mode == 2 || mode == 3 ? 10000 : mode == 5 ? 500 : 2800);
    }
    EXPECT_EQ(bookmarks.value(QStringLiteral("Slot 6")).toObject().value(QStringLiteral("frequency")).toDouble(), 648000);
    // A name is enough to be listed, even at frequency 0; slot 5 had neither.
    EXPECT_EQ(bookmarks.value(QStringLiteral("Absolute Radio")).toObject().value(QStringLiteral("frequency")).toDouble(), 0);
    // The 49 m walk carries tenths of a hertz: they survive as a fraction.
    EXPECT_EQ(bookmarks.value(QStringLiteral("49m Kanal 3")).toObject().value(QStringLiteral("frequency")).toDouble(),
              5915000.3);
}

} // namespace
