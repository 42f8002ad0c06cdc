#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// The device's negative acknowledgements 1 to 6 and their texts, shared by the firmware transfer
// and the recorder's file upload.

// The text for codes 1 to 6; nothing for any other value.
std::optional<QString> nackMessage(qint64 code);

// The firmware transfer's reading: codes 1 to 6 as above, any other value
// "Exception caused by device driver!".
QString firmwareNackMessage(qint64 code);
