#pragma once

#include <QByteArray>
#include <QRgb>
#include <QtGlobal>

// What travels for a display copy: the scan command, the length of a column frame, and the
// device's 8-bit pixel (blue in bits 7-5, green in bits 4-2, red in bits 1-0). Kept free of I/O
// so that the scan, the recorder's picture records and the simulated device share one rule.

namespace ScanProtocol {
constexpr quint8 ScanCode = 8;
constexpr int ScanCommandLength = 10;   // code, X, Y, W, H as 16-bit words, a closing 0
// The PC's answer to each column frame it took: one byte each.
constexpr char ColumnAcknowledge = 0;
}  // namespace ScanProtocol

// The 10-byte scan command: code 8, X, Y, W, H as little-endian 16-bit words, a closing 0.
QByteArray scanCommand(int x, int y, int w, int h);

// E: a column frame carries a 2-byte column index and H pixel bytes, filled up to a multiple of 4.
constexpr int expectedColumnLength(int h)
{
    const int used = h + 2;
    return used % 4 == 0 ? used : used + (4 - used % 4);
}

// Each channel spread over 0..255 with truncating division, so green and blue take the steps
// 0, 36, 72, 109, 145, 182, 218, 255 and red 0, 85, 170, 255.
constexpr int pixelRed(quint8 p) { return (p & 3) * 85; }
constexpr int pixelGreen(quint8 p) { return ((p >> 2) & 7) * 255 / 7; }
constexpr int pixelBlue(quint8 p) { return (p >> 5) * 255 / 7; }

constexpr QRgb pixelColor(quint8 p)
{
    return qRgb(pixelRed(p), pixelGreen(p), pixelBlue(p));
}
