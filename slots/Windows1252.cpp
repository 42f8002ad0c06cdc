/*
 * Converts text to and from single-byte Windows-1252 through one 32-entry table, indexed when
 * decoding and searched when encoding, so the two directions cannot disagree.
 */
#include "slots/Windows1252.h"

#include <QList>

#include <optional>

namespace {

// Bytes 0x80 to 0x9F; the rest of the code page is Latin-1.
constexpr char16_t HighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Code points outside 0x80 to 0x9F equal their byte. The rest are searched for: U+20AC sits at
// index 0 and gives 0x80, while U+0085 is not in the table and gives no value.
std::optional<char> encode(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    for (int i = 0; i < 32; ++i) {
        if (HighControls[i] == c)
            return char(0x80 + i);
    }
    return std::nullopt;
}

} // namespace

bool inWindows1252(char32_t c)
{
    return encode(c).has_value();
}

QString fromWindows1252(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (char b : bytes) {
        // Plain char may be signed, and a negative value would miss the table range.
        const auto u = quint8(b);
        text.append(QChar(u >= 0x80 && u < 0xA0 ? HighControls[u - 0x80] : char16_t(u)));
    }
    return text;
}

QByteArray toWindows1252(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const uint c : text.toUcs4())
        bytes.append(encode(c).value_or('?'));
    return bytes;
}
