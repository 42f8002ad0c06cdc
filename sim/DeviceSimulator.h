#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "sim/SimFeature.h"

#include <cstdlib>

// A simulated QVN device on 127.0.0.1: one client at a time, raw commands in, length-framed
// payloads out. Features register the commands they answer; tests steer it through the controls
// below. Handlers run on the simulator's own thread.
class DeviceSimulator {
public:
    enum class Program { FactoryImage, DeviceSoftware };

    // A command handler gets the command's bytes (first byte = code).
    using Handler = std::function<void(const QByteArray& command)>;
    // Tells how many bytes the command at the start of `buffered` has; 0 while more are needed.
    using Length = std::function<int(const QByteArray& buffered)>;
    // Takes over parsing while set (firmware blocks, acknowledgement runs): returns the bytes it
    // consumed, 0 while it needs more, or -1 to hand the bytes back: the handler is then cleared
    // and they are parsed as commands.
    using StreamHandler = std::function<int(const QByteArray& buffered)>;

    explicit DeviceSimulator(quint16 port = 0);   // 0: an ephemeral port
    ~DeviceSimulator();
    DeviceSimulator(const DeviceSimulator&) = delete;
    DeviceSimulator& operator=(const DeviceSimulator&) = delete;

    bool start();   // binds 127.0.0.1 and starts serving; false when the port cannot be bound
    // The system's reason why the last start() failed ("Address already in use"); empty after
    // a start that worked.
    QString startError() const { return startError_; }
    void stop();
    quint16 port() const { return port_; }

    // --- Device content ---------------------------------------------------------------------
    void setProgram(Program program) { program_.store(program); }
    void setIdentity(quint8 lanVersion, quint16 deviceNumber, qint16 softwareVersion);
    // The device software a new image brought (its identity's last field).
    void setSoftwareVersion(qint16 softwareVersion);
    qint16 softwareVersion() const;

    // --- Extension (for features, usually from their constructors) ---------------------------
    void addCommand(quint8 code, int fixedLength, Handler handler);
    void addCommand(quint8 code, Length length, Handler handler);
    void setStreamHandler(StreamHandler handler);   // simulator thread only
    void clearStreamHandler();                      // simulator thread only
    // Runs fn on the simulator thread after delay.
    void schedule(std::chrono::milliseconds delay, std::function<void()> fn);

    // --- Sending (any thread) ----------------------------------------------------------------
    void sendFrame(const QByteArray& payload);       // with the 4-byte length word
    void sendWord(quint32 word);                     // one-word payload
    void sendRaw(const QByteArray& bytes);           // exactly these bytes
    // Answers a command with its normal reply word unless a control says otherwise.
    void reply(quint32 word);

    // --- Test controls (any thread) ----------------------------------------------------------
    void setSilent(bool silent) { silent_.store(silent); }
    bool silent() const { return silent_.load(); }
    // Every framed answer goes out twice, both frames in one write: a device that answers each
    // command twice.
    void setDoubled(bool doubled) { doubled_.store(doubled); }
    void setReplyOverride(std::optional<quint32> word);
    void setSegmentation(int segmentSize, std::chrono::milliseconds pause);
    void closeConnection();   // orderly close of the current client
    void resetConnection();   // abortive close (RST)
    // Restarts as the device does after an update: the client is dropped, connections are
    // refused for `downtime`, then served again on the same port.
    void restart(std::chrono::milliseconds downtime);
    QList<QByteArray> commands() const;
    bool waitForCommands(int count, std::chrono::milliseconds timeout) const;
    bool waitForClient(std::chrono::milliseconds timeout) const;
    int connectionCount() const { return connections_.load(); }
    bool clientConnected() const { return clientFd_.load() >= 0; }

    // A feature of the device (the firmware sink, the screen, ...), for its test controls.
    template <class Feature>
    Feature& feature()
    {
        for (const auto& f : features_) {
            if (auto* found = dynamic_cast<Feature*>(f.get()))
                return *found;
        }
        std::abort();   // every feature is made with the simulator
    }

private:
    struct Command {
        Length length;
        Handler handler;
    };
    struct Task {
        std::chrono::steady_clock::time_point due;
        std::function<void()> fn;
    };

    void run();
    bool openListener();
    void restartListener();
    void serveClient(int fd);
    void parse(QByteArray& buffer);
    void runDueTasks();
    int nextTaskDelayMs(int cap);
    void answerStatus(const QByteArray& command);
    void answerIdentity(const QByteArray& command);
    void dropClient(bool reset);
    void record(const QByteArray& command);

    quint16 port_;
    std::atomic<int> listenFd_{-1};
    std::atomic<bool> restartRequested_{false};
    // When a restarting device listens again (steady clock, in its own ticks); a later restart
    // moves it.
    std::atomic<std::chrono::steady_clock::rep> restartUntil_{0};
    QString startError_;
    std::atomic<int> clientFd_{-1};
    std::atomic<bool> running_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;

    std::atomic<Program> program_{Program::DeviceSoftware};
    std::atomic<bool> silent_{false};
    std::atomic<bool> doubled_{false};
    std::atomic<bool> closeRequested_{false};
    std::atomic<bool> resetRequested_{false};

    mutable std::mutex mutex_;   // guards everything below
    mutable std::condition_variable changed_;
    std::map<quint8, Command> commands_;
    StreamHandler stream_;
    std::vector<Task> tasks_;
    std::optional<quint32> override_;
    int segmentSize_ = 0;
    std::chrono::milliseconds segmentPause_{0};
    QList<QByteArray> received_;
    quint8 lanVersion_ = 0x03;
    quint16 deviceNumber_ = 0x000B;
    qint16 softwareVersion_ = 0x0A1;

    std::mutex sendMutex_;
    std::vector<std::unique_ptr<SimFeature>> features_;   // made last: they register commands
};
