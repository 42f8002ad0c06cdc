#pragma once

#include "link/ConnectionSettings.h"
#include "link/ReceiverHost.h"
#include "link/Timing.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class DeviceClient;
class ReceiverThread;

// The connection to the device: the client, the receiver thread that reads it and the send
// path. The only part of the link with locks and atomics (docs/threads.md): the client is
// replaced under `clientMutex_`, which the send path, the connected query and shut-down also
// take; `linkActive_` and `shuttingDown_` are read by the receiver thread.
class DeviceConnection : public QObject, public ReceiverHost {
    Q_OBJECT
public:
    DeviceConnection(const ConnectionSettings& settings, const Timing& timing, QObject* parent = nullptr);
    ~DeviceConnection() override;   // shuts down

    // Where the receiver posts the frames of each read (main thread).
    void setFrameReceiver(QObject* receiver) { frameReceiver_ = receiver; }

    // A fresh client connects once; on success the link is wanted and the receiver runs.
    bool connectOnce();
    // The link is wanted from now on: the receiver (started if needed) connects and reconnects.
    void want();
    // The link is not wanted any more (a failed write): the receiver closes it.
    void giveUp() { linkActive_.store(false); }
    bool isConnected() const;
    // Writes all bytes at once; false when there is no connection or the write failed.
    bool write(const QByteArray& bytes);
    // The window closes: nothing is wanted any more and the connection closes now.
    void close();
    // Ends the receiver thread (dropping what it had read), then frees the client.
    void shutdown();

    // "127.0.0.1:9: Connection refused"; empty while the last connect succeeded.
    QString connectFailure() const;
    QString address() const;

    // The frame receiver's side of the ring: it has taken over posted frames / is done with a slot.
    void framesArrived();
    void frameHandled(int slot);

    // For the receiver thread.
    const Timing& timing() const override { return timing_; }
    std::shared_ptr<DeviceClient> client() const override;
    void replaceClient() override;
    bool linkActive() const override { return linkActive_.load(); }
    bool shuttingDown() const override { return shuttingDown_.load(); }
    QObject* frameReceiver() const override { return frameReceiver_; }

signals:
    // Main thread: the client connected or lost its connection.
    void connectionChanged(bool connected);

private:
    std::shared_ptr<DeviceClient> makeClient();
    void startReceiver();

    ConnectionSettings settings_;
    Timing timing_;
    QObject* frameReceiver_ = nullptr;
    mutable std::mutex clientMutex_;
    std::shared_ptr<DeviceClient> client_;
    std::unique_ptr<ReceiverThread> receiver_;
    std::atomic<bool> linkActive_{false};
    std::atomic<bool> shuttingDown_{false};
};
