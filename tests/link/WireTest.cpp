/*
 * Checks that Wire::frame puts a four-byte little-endian length word before the payload, and that
 * payloadSizeOf gets the payload's size back from that word.
 */
#include "link/Wire.h"

#include <gtest/gtest.h>

TEST(Wire, AFrameIsItsLengthWordCountingItselfThenThePayload)
{
    // Four payload bytes give the word 8.
    EXPECT_EQ(Wire::frame(QByteArray("\x55\x00\x00\x00", 4)), QByteArray("\x08\x00\x00\x00\x55\x00\x00\x00", 8));
    for (const qsizetype size : {0, 1, 4, 8200, 70000}) {
        const QByteArray payload(size, '\x33');
        const QByteArray bytes = Wire::frame(payload);
        ASSERT_EQ(bytes.size(), size + 4) << size;
        EXPECT_EQ(Wire::payloadSizeOf(Wire::wordAt(bytes, 0)), size) << size;
        EXPECT_EQ(bytes.mid(4), payload) << size;
    }
    EXPECT_LT(Wire::payloadSizeOf(3), 0) << "a length word smaller than itself announces no payload";
}
