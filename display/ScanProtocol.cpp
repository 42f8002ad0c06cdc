#include "display/ScanProtocol.h"

namespace {

void appendWord(QByteArray& bytes, int value)
{
    const auto word = static_cast<quint16>(value);
    bytes.append(static_cast<char>(word & 0xFF));
    bytes.append(static_cast<char>(word >> 8));
}

} // namespace

QByteArray scanCommand(int x, int y, int w, int h)
{
    QByteArray command;
    command.reserve(10);
    command.append(char(8));
    appendWord(command, x);
    appendWord(command, y);
    appendWord(command, w);
    appendWord(command, h);
    command.append(char(0));
    return command;
}
