#pragma once

// Shared by the benchmarks: prompts that show nothing, a connected loopback socket pair, the
// median of the rounds, the peak memory and the CPU time of the threads a round adds.

#include "tests/support/HeadlessPeers.h"

#include "recording/RecordingEncoder.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <dirent.h>
#include <time.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

// A connected loopback pair with Nagle off on both ends, as the program and the device use it.
inline void connectedPair(int& client, int& peer)
{
    quint16 port = 0;
    const int server = listenOnLoopback(port);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    client = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a);
    peer = ::accept(server, nullptr, nullptr);
    ::close(server);
    const int yes = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

// Writes all of bytes; false once the peer is gone.
inline bool sendAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Peak resident memory of this process so far, in KiB.
inline long peakKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

// CPU time of this process's threads, in seconds: all of them, and each thread by its id
// (nanoseconds on the CPU as the scheduler counts them).
inline double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

inline std::map<std::string, double> threadCpuSeconds()
{
    std::map<std::string, double> threads;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* task = ::readdir(tasks)) {
            if (task->d_name[0] == '.')
                continue;
            std::ifstream schedstat(std::string("/proc/self/task/") + task->d_name + "/schedstat");
            double nanoseconds = 0;
            if (schedstat >> nanoseconds)
                threads[task->d_name] = nanoseconds * 1e-9;
        }
        ::closedir(tasks);
    }
    return threads;
}

// The CPU time of the calling thread and of the threads it starts meanwhile (ended ones too):
// the whole process's, less what the threads that were there before and are not the caller
// spent (a simulated device serving in the same process). Start it before, read it after.
class OwnCpu {
public:
    OwnCpu() : process_(processCpuSeconds()), others_(threadCpuSeconds()) { others_.erase(self()); }
    double seconds() const
    {
        double elsewhere = 0;
        const std::map<std::string, double> now = threadCpuSeconds();
        for (const auto& [id, before] : others_) {
            const auto after = now.find(id);
            if (after != now.end())
                elsewhere += after->second - before;
        }
        return processCpuSeconds() - process_ - elsewhere;
    }

private:
    static std::string self() { return std::to_string(::gettid()); }
    double process_;
    std::map<std::string, double> others_;
};

// A noisy tone, as a recording of a station in the noise looks: a sine of `amplitude` on channel 1
// and its negative on channel 2, each with noise of the given size (the top bits of a generator
// shifted down by noiseShift1 and noiseShift2).
inline std::vector<SamplePair> noisyTonePairs(size_t count, double amplitude, int noiseShift1, int noiseShift2)
{
    std::vector<SamplePair> pairs(count);
    quint32 state = 1;
    for (size_t i = 0; i < pairs.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        const double v = std::sin(double(i) * 0.05) * amplitude;
        pairs[i].channel1 = qint32(v) + qint32(state >> noiseShift1);
        pairs[i].channel2 = qint32(-v) - qint32(state >> noiseShift2);
    }
    return pairs;
}
