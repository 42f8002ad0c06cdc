#pragma once

#include "slots/SlotImage.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Whole slots moved about inside the image: a record's 256 bytes travel unchanged, fields the
// program does not know included. Each returns nothing when done, or why it cannot be done; then
// the image is as it was. A slot to take a record from, and a slot to put one into, must hold one
// (read from a file or from the device): no made-up bytes turn into a record, and a short file
// is never filled up with empty slots on its way to `to`.

// The record of `from` also becomes the record of `to`.
std::optional<QString> copySlot(SlotImage& image, int from, int to);
// The two records change places.
std::optional<QString> swapSlots(SlotImage& image, int a, int b);
// The record of `from` goes to `to`; those between move up or down by one to make room, as a
// row dragged in a list does. Every slot from `from` to `to` must hold a record.
std::optional<QString> moveSlot(SlotImage& image, int from, int to);

// The records of slots first, first + 1, ... (those that hold one; at most up to slot 63).
QList<QByteArray> takeRecords(const SlotImage& image, int first, int count);
// Records (256 bytes each) stored from slot `first` on, as far as the slots hold a record; those
// that would go past slot 63 or into a slot without a record are dropped. Returns how many were
// stored.
int putRecords(SlotImage& image, int first, const QList<QByteArray>& records);
// What a cut leaves behind in a slot that holds a record: a record of zeros, as the device's
// clear leaves it. A slot without a record stays without.
void emptySlot(SlotImage& image, int slot);
