#pragma once

#include "slots/SlotImage.h"

#include <QString>

// Slot files (".Mem"): the image's raw bytes, no header. Neither size nor content is checked on
// load; a short file gives only the slots whose whole record it holds.

// Bytes beyond slot 63 that a load keeps, so that a save writes them back unchanged. A file with
// more than that is read only as far as its 63 slots: whatever its size, a load takes the same
// little memory.
constexpr qint64 SlotFileKeptTail = 64 * 1024;

// How much of a file a load took.
struct SlotFileExtent {
    qint64 fileSize = 0;   // -1 for a file that has no size to ask for (a pipe) and was not read whole
    bool whole = true;     // every byte of the file is in the image

    bool longerThanSlots() const { return !whole || fileSize > SlotImage::FullSize; }
};

// Replaces the image by the file's bytes, at most its 63 slots and the kept tail. On failure the
// image is unchanged and the returned text names the file and the system's reason; empty on
// success. `extent`, when given, says how much of the file was taken.
QString loadSlotFile(const QString& fileName, SlotImage& image, SlotFileExtent* extent = nullptr);
// Says that a file holds more than 63 slots, and what of it was read.
QString slotFileTooLongText(const QString& fileName, const SlotFileExtent& extent);
// Loads a file that is to be written back in place. A file the load could not take whole is
// refused (the text says it is too long and stays unchanged): written back, it would end after
// its slots and everything beyond would be lost.
QString loadSlotFileToRewrite(const QString& fileName, SlotImage& image);
// Writes all of the image's bytes, whatever its size, replacing an existing file. The file
// appears only once complete; on failure the old file stays as it was and the returned text
// names the file and the reason. Empty on success.
QString saveSlotFile(const QString& fileName, const SlotImage& image);
