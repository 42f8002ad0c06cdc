/*
 * Checks the mapping from a device's error code to its message. nackMessage() has no value for a
 * code outside 1 to 6, while firmwareNackMessage() falls back to a general text.
 */
#include "update/NackMessages.h"

#include <gtest/gtest.h>

namespace {

TEST(NackMessages, CodesOneToSix)
{
    const char* const texts[] = {
        "NACK_TX_Port: Data can not be sent to external task!",
        "NACK_TX_Queue: Data can not be sent to external task!",
        "NACK_TX_Memory: Data can not be sent to external task!",
        "NACK_RX_Queue: Configuration can not be saved!",
        "NACK_RX_Time: Timeout at transfer!",
        "NACK_RX_Data: Data failure at transfer!",
    };
    for (int code = 1; code <= 6; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(nackMessage(code), QString::fromLatin1(texts[code - 1]));
        EXPECT_EQ(firmwareNackMessage(code), QString::fromLatin1(texts[code - 1]));
    }
}

TEST(NackMessages, OtherCodes)
{
    // 0x100000001 would turn into 1 if cut to 32 bits, and 0x0104 into 4 if cut to a byte, so
    // either would then find a text.
    for (qint64 code : {qint64(0), qint64(7), qint64(85), qint64(90), qint64(-1),
                        qint64(0x100000001LL), qint64(0x0104)}) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(nackMessage(code).has_value());
        EXPECT_EQ(firmwareNackMessage(code), QStringLiteral("Exception caused by device driver!"));
    }
}

}   // namespace
