#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <chrono>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

// The program at the other end of a FIFO: reads it on a thread of its own until the writer closes
// it. It never blocks for good: the FIFO is opened without waiting for a writer, and a reader whose
// writer never comes gives up at the deadline (so a FIFO that was replaced fails a test instead of
// hanging it).
class FifoReader {
public:
    explicit FifoReader(const QString& path, int timeoutMs = 60000)
        : thread_([this, encoded = QFile::encodeName(path), timeoutMs] { run(encoded, timeoutMs); })
    {
    }
    ~FifoReader() { wait(); }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

    // Waits for the end; everything read.
    const QByteArray& wait()
    {
        if (thread_.joinable())
            thread_.join();
        return bytes_;
    }
    // Whether the writer closed the FIFO (rather than the deadline passing); after wait().
    bool sawEnd() const { return sawEnd_; }

private:
    void run(const QByteArray& path, int timeoutMs)
    {
        const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        char buffer[65536];
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd wanted{fd, POLLIN, 0};
            if (::poll(&wanted, 1, 100) <= 0)
                continue;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                bytes_.append(buffer, int(n));
            } else if (n == 0) {
                sawEnd_ = true;
                break;
            } else if (errno != EAGAIN && errno != EINTR) {
                break;
            }
        }
        ::close(fd);
    }

    QByteArray bytes_;
    bool sawEnd_ = false;
    std::thread thread_;
};
