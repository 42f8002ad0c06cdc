#pragma once

// Header-only helpers for everything that drives the link without a window (tests, benchmarks
// and fuzz programs): prompts that show nothing, and a listening socket on loopback with an
// ephemeral port.

#include "link/Prompts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

// Boxes are taken as read, questions answered No, dialogs cancelled.
class NoPrompts : public Prompts {
public:
    Answer message(const QString&, Icon, Buttons buttons) override
    {
        return buttons == Buttons::Ok ? Answer::Ok : Answer::No;
    }
    std::optional<QString> openFile(const FileDialog&) override { return std::nullopt; }
    std::optional<QString> saveFile(const FileDialog&) override { return std::nullopt; }
    std::optional<quint32> chooseColor(quint32) override { return std::nullopt; }
};

// A socket listening on 127.0.0.1 with a port the system chose; port receives it.
inline int listenOnLoopback(quint16& port, int backlog = 1)
{
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(server, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(server, backlog);
    socklen_t len = sizeof a;
    getsockname(server, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return server;
}
