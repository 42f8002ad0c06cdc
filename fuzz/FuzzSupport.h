#pragma once

// Shared by the fuzz programs: an application object on the offscreen platform, and payloads in
// blocks of exactly their own size, so that the address sanitizer sees a handler that reads past
// its frame.

#include "tests/support/HeadlessPeers.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

inline void startFuzzApplication()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
}

// Cuts input into payloads as the receiver hands them over (4 to 8200 bytes): each is preceded
// by a 2-byte length, taken modulo the largest payload and raised to the smallest.
inline std::vector<std::vector<uint8_t>> payloadsOf(const uint8_t* data, size_t size)
{
    std::vector<std::vector<uint8_t>> payloads;
    size_t pos = 0;
    while (pos + 2 <= size) {
        size_t length = (size_t(data[pos]) | size_t(data[pos + 1]) << 8) % 8201;
        pos += 2;
        if (length < 4)
            length = 4;
        std::vector<uint8_t> payload(length, 0);
        const size_t take = std::min(length, size - pos);
        std::copy(data + pos, data + pos + take, payload.begin());
        pos += take;
        payloads.push_back(std::move(payload));
    }
    return payloads;
}
