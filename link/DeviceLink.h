#pragma once

#include "link/ConnectionSettings.h"
#include "link/Prompts.h"
#include "link/ReplyRoutes.h"
#include "link/Timing.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class DeviceClient;
class TReThread;
class ReplyWindow;

// The one connection to the device: the client, the receiver thread, the send path with its
// reply timer, the shared reply state the waiting operations watch, the link indicator and the
// routing of every received frame. Lives on the main thread; only the receiver thread reads.
// Features reach the routing through registerReply and claimFrames (see ReplyRoutes.h).
class DeviceLink : public QObject {
    Q_OBJECT
public:
    using ReplyHandler = ReplyRoutes::Handler;

    DeviceLink(const ConnectionSettings& settings, const Timing& timing, Prompts& prompts,
               QObject* parent = nullptr);
    ~DeviceLink() override;   // ends the receiver thread, then frees the client

    const Timing& timing() const { return timing_; }
    Prompts& prompts() { return prompts_; }

    // --- Life of the link -------------------------------------------------------------------
    // Start-up connect: make the client, connect once; on success start the receiver, set
    // LinkActive, set the indicator and arm Timer3. A failure is silent.
    void StartupConnect();
    // "Find WLAN Connection": start the receiver if needed and wait up to the find interval.
    void FindConnection();
    // Link steps of the window's close: ShuttingDown, LinkActive off, close the connection.
    void CloseQuery();
    // Link steps of the window's destruction: end and free the receiver thread, then the client.
    void Shutdown();

    // --- Send path --------------------------------------------------------------------------
    // 0 = written or not attempted (indicator off), 1 = the write failed and the link is given up.
    int SendToDevice(const QByteArray& bytes);
    int SendToDevice(const quint8* bytes, int count);

    // The connection indicator (`CB_WLAN`).
    bool linkIndicator() const { return indicator_; }
    void setLinkIndicator(bool on);
    // Whether the current client reports an open connection.
    bool clientConnected() const;
    // The address and port tried and the system's reason the last connect failed, e.g.
    // "127.0.0.1:9: Connection refused"; empty while the last connect succeeded.
    QString connectFailure() const;
    // The address in use, "host:port".
    QString address() const;
    bool linkActive() const { return linkActive_.load(); }

    // --- Reply state (main thread only) -----------------------------------------------------
    bool AwaitingReply = false;
    qint32 TransferState = -1;
    QString ResultText;
    bool ScanActive = false;

    // Restart the reply timer with the given interval.
    void restartReplyTimer(int ms);
    void stopReplyTimer() { Timer.stop(); }

    // Run the event loop until done() holds. Blocks on the event queue: no CPU while idle.
    void waitUntil(const std::function<bool()>& done);
    // Let pending events run once without blocking.
    static void pumpOnce();
    // Whether the innermost running wait has reached its condition: frames behind the one that
    // met it wait until the waiting operation has looked.
    bool waitSatisfied() const;

    // --- Routing ------------------------------------------------------------------------------
    // Which table the walk reads replies by. The window sets it when the shown page changes, the
    // CLI for the operation it runs.
    void setRoutingTable(RoutingTable table) { routingTable_ = table; }
    RoutingTable routingTable() const { return routingTable_; }
    // A feature's reply code in the table it belongs to, with the size of its message
    // (`ReplyRoutes::RestOfFrame`: the rest of the frame, then the walk ends). The route lasts as
    // long as the returned registration.
    [[nodiscard]] ReplyRoutes::Registration registerReply(RoutingTable table, quint32 code, int size,
                                                          ReplyHandler handler);
    // Whole frames go to `handler` while the claim lives and `ScanActive` stays set (the common
    // table only). Sets `ScanActive`; the claim's end clears it.
    [[nodiscard]] ReplyRoutes::Claim claimFrames(ReplyHandler handler);
    // Walks one payload of 4..8200 bytes and updates the reply state (main thread).
    void HandleDeviceFrame(const quint8* payload, int length);

    // The identity text shown in `EWLANDevice`.
    QString identityText() const { return identity_; }
    void setIdentityText(const QString& text);
    static QString identityTextFor(const quint8* reply8);

    // Protocol trace on stderr.
    void setTrace(bool on) { trace_ = on; }
    void traceBytes(const char* direction, const quint8* bytes, int count) const;

    // Timers of the main window: the reply timer, the erase ticker and the one-shot after a connect.
    QTimer Timer;
    QTimer Timer2;
    QTimer Timer3;

    // For the receiver thread.
    std::shared_ptr<DeviceClient> client() const;
    std::shared_ptr<DeviceClient> CreateDeviceClient();
    void replaceClient();
    bool shuttingDown() const { return shuttingDown_.load(); }
    ReplyWindow* replyWindow() const { return replyWindow_; }
    void notifyConnected(bool connected);   // any thread
    void framesArrived();                    // the reply window takes over posted frames
    void frameHandled(int slot);             // the reply window is done with a ring slot

signals:
    void linkIndicatorChanged(bool on);
    void identityChanged(const QString& text);
    // Timer3 ran out with the indicator on: run Synchronize.
    void synchronizeRequested();

private:
    void TimerTimer();
    void Timer3Timer();
    void startReceiver();
    // One reply of the common table; returns the bytes it takes, or 0 when the walk ends.
    int commonReply(const quint8* pos, int remaining);

    ConnectionSettings settings_;
    Timing timing_;
    Prompts& prompts_;

    mutable std::mutex clientMutex_;
    std::shared_ptr<DeviceClient> client_;
    std::unique_ptr<TReThread> receiver_;
    ReplyWindow* replyWindow_ = nullptr;

    std::atomic<bool> linkActive_{false};
    std::atomic<bool> shuttingDown_{false};
    bool indicator_ = false;
    RoutingTable routingTable_ = RoutingTable::Common;
    ReplyRoutes routes_;
    bool linkLost_ = false;   // the connection dropped since the last request; ends open waits
    QString identity_;
    bool trace_ = false;
    std::vector<const std::function<bool()>*> waits_;
};
