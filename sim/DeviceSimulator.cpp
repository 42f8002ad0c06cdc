/*
 * Serves one TCP client at a time on the loopback address from a single thread, which accepts,
 * reads, cuts the byte stream into commands and runs due tasks between short polls. Received bytes
 * go from serveClient to parse, and from there to the stream handler while one is set, otherwise
 * to the handler registered for the first byte. Answers leave through sendRaw, which may be called
 * from other threads. Controls set flags or fields that the serving thread reads on its next
 * round. Where both locks are held, sendMutex_ is taken before mutex_.
 */
#include "sim/DeviceSimulator.h"

#include "sim/SimFeatures.h"
#include "link/Wire.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

using Wire::wordBytes;

namespace {

// A reset close (RST) drops what the peer has not read yet, as a device that goes away at once.
void closeSocket(int fd, bool reset)
{
    if (reset) {
        // Lingering switched on with a time of 0 makes close() send RST instead of the normal FIN.
        linger hard{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    ::close(fd);
}

}   // namespace

DeviceSimulator::DeviceSimulator(quint16 port) : port_(port)
{
    addCommand(Wire::Command::Status, 1, [this](const QByteArray& c) { answerStatus(c); });
    addCommand(Wire::Command::Identity, 1, [this](const QByteArray& c) { answerIdentity(c); });
    // A feature that registers one of the two codes above replaces its handler, since addCommand
    // overwrites the entry for a code.
    features_ = makeSimFeatures(*this);
}

DeviceSimulator::~DeviceSimulator()
{
    // The thread uses the members, and destroying a std::thread that is still joinable ends the
    // process.
    stop();
}

bool DeviceSimulator::start()
{
    if (running_.load())
        return true;
    // Bound on the caller's thread, so that port() and startError() are settled when start()
    // returns.
    if (!openListener())
        return false;
    // Set before the thread exists: run() leaves its loop at once when it finds this false.
    running_.store(true);
    thread_ = std::thread([this] { run(); });
    return true;
}

bool DeviceSimulator::openListener()
{
    startError_.clear();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        startError_ = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Address reuse only for a chosen port: with it, two sockets binding port 0 at the same
    // moment can be handed the same ephemeral port.
    if (port_ != 0) {
        const int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);   // never reachable from outside
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) {
        // Read before close(), which may change errno.
        startError_ = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return false;
    }
    socklen_t len = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &len);
    // The port the system picked is kept, so a stop() followed by start() binds the same one
    // again, then with address reuse.
    if (port_ == 0)
        port_ = ntohs(address.sin_port);
    listenFd_.store(fd);
    return true;
}

void DeviceSimulator::stop()
{
    // The exchange lets one call do the shutdown; a repeated stop() finds false and has at most a
    // thread to join.
    if (!running_.exchange(false)) {
        if (thread_.joinable())
            thread_.join();
        return;
    }
    // No new client may get in while the current one is being dropped: a device that is gone
    // refuses connections from the moment it drops the last one.
    const int fd = listenFd_.load();
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
    if (thread_.joinable())
        thread_.join();
    // Closed after the join, because run() may be polling this descriptor until then and its
    // number could be given to another socket.
    const int last = listenFd_.exchange(-1);
    if (last >= 0)
        ::close(last);
}

void DeviceSimulator::restart(std::chrono::milliseconds downtime)
{
    // The order matters: the deadline is in place before the request is seen, and the request
    // before the client is dropped. Otherwise run() could return to accepting clients without
    // having noticed the restart.
    restartUntil_.store((std::chrono::steady_clock::now() + downtime).time_since_epoch().count());
    restartRequested_.store(true);
    closeRequested_.store(true);
}

// On the simulator's thread, with no client: for the downtime every connection is refused (taken
// and reset at once, as by a device that reboots), then clients are served again. The port stays
// the same throughout.
void DeviceSimulator::restartListener()
{
    // Cleared first, so that a restart() during the downtime sets it again and run() makes another
    // pass; the loop below also reads the moved deadline.
    restartRequested_.store(false);
    while (running_.load() && std::chrono::steady_clock::now().time_since_epoch().count() < restartUntil_.load()) {
        pollfd p{listenFd_.load(), POLLIN, 0};
        if (::poll(&p, 1, 5) > 0) {
            const int fd = ::accept(p.fd, nullptr, nullptr);
            if (fd >= 0)
                closeSocket(fd, /*reset=*/true);
        }
    }
    // Tasks scheduled before or during the downtime are discarded and do not run afterwards.
    std::lock_guard<std::mutex> lock(mutex_);
    stream_ = nullptr;
    tasks_.clear();
}

void DeviceSimulator::setIdentity(quint8 lanVersion, quint16 deviceNumber, qint16 softwareVersion)
{
    // One lock for all three fields, so that answerIdentity never mixes values from two calls.
    std::lock_guard<std::mutex> lock(mutex_);
    lanVersion_ = lanVersion;
    deviceNumber_ = deviceNumber;
    softwareVersion_ = softwareVersion;
}

void DeviceSimulator::setSoftwareVersion(qint16 softwareVersion)
{
    std::lock_guard<std::mutex> lock(mutex_);
    softwareVersion_ = softwareVersion;
}

qint16 DeviceSimulator::softwareVersion() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return softwareVersion_;
}

void DeviceSimulator::addCommand(quint8 code, int fixedLength, Handler handler)
{
    // With a fixed length of 9, 5 buffered bytes give 0 and parse waits; 12 give 9 and the other 3
    // stay for the next command.
    addCommand(code, [fixedLength](const QByteArray& b) { return b.size() >= fixedLength ? fixedLength : 0; },
               std::move(handler));
}

void DeviceSimulator::addCommand(quint8 code, Length length, Handler handler)
{
    std::lock_guard<std::mutex> lock(mutex_);
    commands_[code] = Command{std::move(length), std::move(handler)};
}

void DeviceSimulator::setStreamHandler(StreamHandler handler)
{
    std::lock_guard<std::mutex> lock(mutex_);
    stream_ = std::move(handler);
}

void DeviceSimulator::clearStreamHandler()
{
    std::lock_guard<std::mutex> lock(mutex_);
    stream_ = nullptr;
}

void DeviceSimulator::schedule(std::chrono::milliseconds delay, std::function<void()> fn)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The delay is a minimum: a poll already waiting is not woken, so the task can run up to a
    // poll round late. It is dropped if the client goes first.
    tasks_.push_back(Task{std::chrono::steady_clock::now() + delay, std::move(fn)});
}

void DeviceSimulator::setReplyOverride(std::optional<quint32> word)
{
    std::lock_guard<std::mutex> lock(mutex_);
    override_ = word;
}

void DeviceSimulator::setSegmentation(int segmentSize, std::chrono::milliseconds pause)
{
    std::lock_guard<std::mutex> lock(mutex_);
    segmentSize_ = segmentSize;
    segmentPause_ = pause;
}

void DeviceSimulator::closeConnection()
{
    // Just a request: serveClient closes the socket on its own thread, so the descriptor does not
    // vanish while it is polling or reading.
    closeRequested_.store(true);
}

void DeviceSimulator::resetConnection()
{
    resetRequested_.store(true);
}

QList<QByteArray> DeviceSimulator::commands() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return unsharedCopy(received_);
}

bool DeviceSimulator::waitForCommands(int count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Counts the entries since construction, including those that came before this call. An
    // unknown byte or a run taken by a stream handler is one entry too.
    return changed_.wait_for(lock, timeout, [&] { return received_.size() >= count; });
}

bool DeviceSimulator::waitForClient(std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock<std::mutex> lock(mutex_);
    while (clientFd_.load() < 0) {
        // A wake-up may be for a recorded command instead of a client, hence the loop; on timeout
        // the descriptor is looked at once more.
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout)
            return clientFd_.load() >= 0;
    }
    return true;
}

void DeviceSimulator::record(const QByteArray& command)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.append(command);
    }
    changed_.notify_all();
}

// ---------------------------------------------------------------------------------------------
// Sending

void DeviceSimulator::sendRaw(const QByteArray& bytes)
{
    int segment;
    std::chrono::milliseconds pause;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        segment = segmentSize_;
        pause = segmentPause_;
    }
    // Held for the whole message, pauses included, so that messages from two threads do not
    // interleave and dropClient cannot close the descriptor in between. mutex_ is already released
    // here, which keeps the controls usable during the pauses.
    std::lock_guard<std::mutex> lock(sendMutex_);
    const int fd = clientFd_.load();
    if (fd < 0)
        return;
    // 10 bytes with a segment size of 4 go out as 4, 4 and 2; a size of 0 or less sends them in
    // one piece.
    const int step = segment > 0 ? segment : int(bytes.size());
    for (qsizetype offset = 0; offset < bytes.size(); offset += step) {
        if (offset > 0 && pause.count() > 0)
            std::this_thread::sleep_for(pause);
        const char* data = bytes.constData() + offset;
        size_t left = size_t(std::min<qsizetype>(step, bytes.size() - offset));
        while (left > 0) {
            // MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE that would end
            // the process. send() may take fewer bytes than offered, so the loop goes on with the
            // rest.
            const ssize_t n = ::send(fd, data, left, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            data += n;
            left -= size_t(n);
        }
    }
}

void DeviceSimulator::sendFrame(const QByteArray& payload)
{
    // Silence is applied here and not in sendRaw; callers that use sendRaw directly have to check
    // silent() themselves.
    if (silent_.load())
        return;
    const QByteArray once = Wire::frame(payload);
    sendRaw(doubled_.load() ? once + once : once);
}

void DeviceSimulator::sendWord(quint32 word)
{
    sendFrame(wordBytes(word));
}

void DeviceSimulator::reply(quint32 word)
{
    // Copied out under the lock, because sendWord ends in sendRaw, which locks mutex_ itself.
    std::optional<quint32> chosen;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        chosen = override_;
    }
    sendWord(chosen.value_or(word));
}

void DeviceSimulator::answerStatus(const QByteArray&)
{
    reply(quint32(program_.load() == Program::FactoryImage ? Wire::Reply::FactoryImage : Wire::Reply::DeviceSoftware));
}

void DeviceSimulator::answerIdentity(const QByteArray&)
{
    quint32 first, second;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The default identity puts 0x03 into bits 15-8 of the first word and makes the second
        // 0x00A1000B: software version in the upper half, device number in the lower.
        first = quint32(Wire::Reply::Identity) | quint32(lanVersion_) << 8;
        second = quint32(deviceNumber_) | quint32(quint16(softwareVersion_)) << 16;
    }
    std::optional<quint32> chosen;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        chosen = override_;
    }
    // An override replaces the two-word payload with a single word.
    if (chosen)
        sendWord(*chosen);
    else
        sendFrame(wordBytes(first) + wordBytes(second));
}

// ---------------------------------------------------------------------------------------------
// Serving

void DeviceSimulator::run()
{
    while (running_.load()) {
        if (restartRequested_.load())
            restartListener();
        const int listenFd = listenFd_.load();
        pollfd p{listenFd, POLLIN, 0};
        // The wait ends after 50 ms at the latest, so a restart request or a new task is noticed
        // without a client.
        if (::poll(&p, 1, nextTaskDelayMs(50)) > 0) {
            const int fd = ::accept(listenFd, nullptr, nullptr);
            if (fd >= 0)
                serveClient(fd);
        }
        runDueTasks();
    }
}

void DeviceSimulator::serveClient(int fd)
{
    const int yes = 1;
    // Without this, TCP could join small writes and undo the segmentation that sendRaw produces.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    // A close or reset requested while nobody was connected must not hit this new client.
    closeRequested_.store(false);
    resetRequested_.store(false);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stream_ = nullptr;
        // Stored under mutex_, so that waitForClient cannot miss the notification between its
        // check and its wait.
        clientFd_.store(fd);
    }
    ++connections_;
    changed_.notify_all();

    // Keeps an incomplete command between reads; being local, it passes no leftovers to the next
    // client.
    QByteArray buffer;
    char chunk[65536];
    while (running_.load()) {
        if (closeRequested_.load() || resetRequested_.load()) {
            // A reset wins when both kinds of close were requested.
            dropClient(resetRequested_.load());
            return;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, nextTaskDelayMs(20));
        if (ready > 0) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            // 0 means the peer closed its side, a negative value an error; both end the session.
            if (n <= 0) {
                dropClient(false);
                return;
            }
            buffer.append(chunk, int(n));
            parse(buffer);
        }
        runDueTasks();
    }
    dropClient(false);
}

void DeviceSimulator::dropClient(bool reset)
{
    std::lock_guard<std::mutex> sending(sendMutex_);
    // From here on sendRaw finds no client and returns without sending.
    const int fd = clientFd_.exchange(-1);
    if (fd < 0)
        return;
    closeSocket(fd, reset);
    std::lock_guard<std::mutex> lock(mutex_);
    stream_ = nullptr;
    // Delayed answers meant for this client must not reach the next one.
    tasks_.clear();
}

void DeviceSimulator::parse(QByteArray& buffer)
{
    while (!buffer.isEmpty()) {
        // Handlers are copied under the lock and called without it, since they may call
        // setStreamHandler, schedule or reply, which lock mutex_. The copy also stays valid if the
        // handler replaces itself.
        StreamHandler stream;
        Command command;
        bool known = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stream = stream_;
            if (!stream) {
                auto it = commands_.find(quint8(buffer.at(0)));
                known = it != commands_.end();
                if (known)
                    command = it->second;
            }
        }
        if (stream) {
            const int used = stream(buffer);
            // The bytes stay in the buffer and the next round reads them as a command. For a scan,
            // two zero bytes followed by a command are first taken as a run of 2; then the handler
            // sees the command byte, returns -1 and is cleared.
            if (used < 0) {
                clearStreamHandler();
                continue;
            }
            if (used == 0)
                return;
            record(buffer.left(used));
            buffer.remove(0, used);
            continue;
        }
        if (!known) {
            // Bytes the device does not understand are taken one at a time and not answered.
            record(buffer.left(1));
            buffer.remove(0, 1);
            continue;
        }
        const int length = command.length(buffer);
        // An incomplete command stays in the buffer, and parse starts again from its first byte
        // after the next read.
        if (length <= 0)
            return;
        const QByteArray bytes = buffer.left(length);
        buffer.remove(0, length);
        // Recorded before the handler runs, so whoever has received the answer already finds the
        // command in commands().
        record(bytes);
        // A silent device still records commands, but their handlers do not run, so their other
        // effects are missing too.
        if (!silent_.load())
            command.handler(bytes);
    }
}

void DeviceSimulator::runDueTasks()
{
    std::vector<Task> due;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        // Tasks not yet due move to the front and stay; the due ones behind them are taken out.
        // Both keep the order of scheduling, so of two overdue tasks the one scheduled first runs
        // first, even if its due time is later.
        auto split = std::stable_partition(tasks_.begin(), tasks_.end(),
                                           [&](const Task& t) { return t.due > now; });
        due.assign(std::make_move_iterator(split), std::make_move_iterator(tasks_.end()));
        tasks_.erase(split, tasks_.end());
    }
    // Run without the lock, so a task may schedule another; that one waits for the next round even
    // with a delay of 0.
    for (auto& task : due)
        task.fn();
}

int DeviceSimulator::nextTaskDelayMs(int cap)
{
    std::lock_guard<std::mutex> lock(mutex_);
    int delay = cap;
    const auto now = std::chrono::steady_clock::now();
    for (const Task& t : tasks_) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.due - now).count();
        // Overdue tasks count as 0, because poll() takes a negative timeout as no limit. With a
        // cap of 20 and tasks due in 7.8 and 35 ms the result is 7, as fractions are cut off.
        delay = std::min<int>(delay, int(std::max<long long>(ms, 0)));
    }
    return delay;
}
