#pragma once

#include "slots/SlotRecord.h"

#include <QByteArray>

// Demo content of the simulated device's 63 memory slots: names, frequencies and modes that
// look like a listener's memory, every field of the table in use, and a few bytes outside the
// known fields so that a round trip shows they travel unchanged. Always the same bytes.

SlotRecord demoSlotRecord(int slot);
// All 63 records in slot order: 16128 bytes.
QByteArray demoSlotBytes();
