/*
 * Assembles the request for a display copy: 1 + 4 x 2 + 1 = 10 bytes, reserved up front.
 */
#include "display/ScanProtocol.h"

#include "link/Wire.h"

QByteArray scanCommand(int x, int y, int w, int h)
{
    QByteArray command;
    command.reserve(ScanProtocol::ScanCommandLength);
    command.append(static_cast<char>(ScanProtocol::ScanCode));
    for (const int value : {x, y, w, h})
        Wire::appendHalf(command, static_cast<quint16>(value));
    command.append(char(0));
    return command;
}
