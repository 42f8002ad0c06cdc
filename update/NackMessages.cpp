/*
 * Maps the device's refusal codes to fixed texts, with a strict lookup and one that always yields
 * a text.
 */
#include "update/NackMessages.h"

std::optional<QString> nackMessage(qint64 code)
{
    switch (code) {
    case 1: return QStringLiteral("NACK_TX_Port: Data can not be sent to external task!");
    case 2: return QStringLiteral("NACK_TX_Queue: Data can not be sent to external task!");
    case 3: return QStringLiteral("NACK_TX_Memory: Data can not be sent to external task!");
    case 4: return QStringLiteral("NACK_RX_Queue: Configuration can not be saved!");
    case 5: return QStringLiteral("NACK_RX_Time: Timeout at transfer!");
    case 6: return QStringLiteral("NACK_RX_Data: Data failure at transfer!");
    default: return std::nullopt;
    }
}

QString firmwareNackMessage(qint64 code)
{
    // Code 5 gets its own timeout text, while 0, 7 or a negative code has no entry and falls back
    // to this one.
    return nackMessage(code).value_or(QStringLiteral("Exception caused by device driver!"));
}
