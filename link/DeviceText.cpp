/*
 * Makes device text printable in one pass, character by character, with short escapes for the
 * common controls and hex for the rest.
 */
#include "link/DeviceText.h"

QString escapedDeviceText(QStringView text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'\\': escaped += QLatin1String("\\\\"); break;
        case u'\t': escaped += QLatin1String("\\t"); break;
        case u'\n': escaped += QLatin1String("\\n"); break;
        case u'\r': escaped += QLatin1String("\\r"); break;
        default:
            // U+001B becomes \x1b: two lowercase hex digits, padded with a zero, so U+0001 gives
            // \x01.
            if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
                escaped += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
            else
                escaped += c;
        }
    }
    return escaped;
}
