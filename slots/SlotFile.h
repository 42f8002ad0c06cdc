#pragma once

#include "slots/SlotImage.h"

#include <QString>

// Slot files (".Mem"): the image's raw bytes, no header. Neither size nor content is checked on
// load; a short file gives only the slots whose whole record it holds.

// Replaces the image by the file's bytes. On failure the image is unchanged and the returned
// text names the file and the system's reason; empty on success.
QString loadSlotFile(const QString& fileName, SlotImage& image);
// Writes all of the image's bytes, whatever its size, replacing an existing file. The file
// appears only once complete; on failure the old file stays as it was and the returned text
// names the file and the reason. Empty on success.
QString saveSlotFile(const QString& fileName, const SlotImage& image);
