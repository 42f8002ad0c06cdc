#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Export of the display-copy picture as a file.

// The picture as a Windows bitmap: 54-byte header (40-byte information header), 24 bits per
// pixel, uncompressed, no colour table, resolution 0, bottom row first, every row of blue, green,
// red bytes padded with zeros to a multiple of 4. For the 810 x 490 picture that is 1191734 bytes.
QByteArray bmpBytes(const QImage& picture);

// Writes the picture to fileName, replacing an existing file: in the type its ending names (any
// case) when Qt can encode that type, e.g. ".png" or ".jpg", otherwise as a bitmap. The file appears only once it is complete; on failure nothing
// is left behind and the returned text names the file and the system's reason. Empty on success.
QString writePictureFile(const QImage& picture, const QString& fileName);
