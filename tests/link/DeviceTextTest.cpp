/*
 * Checks that escapedDeviceText turns control characters and the backslash into visible escapes
 * and leaves other text alone, first for each code from 0 to 0xFF and then for whole strings.
 */
#include "link/DeviceText.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceText, EveryControlCharacterIsEscaped)
{
    for (char16_t u = 0; u < 0x100; ++u) {
        const QString escaped = escapedDeviceText(QString(QChar(u)));
        QString expected;
        switch (u) {
        case u'\t': expected = QStringLiteral("\\t"); break;
        case u'\n': expected = QStringLiteral("\\n"); break;
        case u'\r': expected = QStringLiteral("\\r"); break;
        case u'\\': expected = QStringLiteral("\\\\"); break;
        default:
            // Two lower-case hex digits with a leading zero: U+0007 becomes \x07 and U+0085
            // becomes \x85.
            expected = u < 0x20 || (u >= 0x7F && u <= 0x9F) ? QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'))
                                                            : QString(QChar(u));
        }
        EXPECT_EQ(escaped, expected) << "U+" << std::hex << uint(u);
    }
}

TEST(DeviceText, Examples)
{
    // A backslash in the text is doubled, so a literal \n cannot be mistaken for an escaped line
    // feed.
    const struct {
        const char* text;   // UTF-8
        const char* escaped;
    } cases[] = {
        {"   1 A      56    7,074,000", "   1 A      56    7,074,000"},
        {"row\nsecond row", "row\\nsecond row"},
        {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        {"C:\\rec\\n", "C:\\\\rec\\\\n"},
        {"K\xc3\xa4se \xe2\x82\xac", "K\xc3\xa4se \xe2\x82\xac"},
        {"\x7f\xc2\x85", "\\x7f\\x85"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(escapedDeviceText(QString::fromUtf8(c.text)), QString::fromUtf8(c.escaped)) << c.text;
}

}  // namespace
