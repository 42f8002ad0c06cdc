#pragma once

#include "link/ConnectionSettings.h"
#include "link/Prompts.h"
#include "link/ReplyDispatcher.h"
#include "link/Timing.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class DeviceConnection;
class ReplyWindow;

// The one link to the device, as the window and the commands see it: its life (connect at
// start, find, close, shut down), the send path, the link indicator, and the dispatcher that
// walks every received frame. It holds no conversation's state: each operation keeps its own
// and waits through DeviceOperation (the link's one wait loop is for it and for `findConnection`).
// Lives on the main thread; docs/threads.md says what runs where.
class DeviceLink : public QObject {
    Q_OBJECT
public:
    enum class Sent {
        Written,    // the bytes went out
        LinkDown,   // not attempted: the indicator is off
        Failed,     // the write failed; the link is given up
    };

    DeviceLink(const ConnectionSettings& settings, const Timing& timing, Prompts& prompts,
               QObject* parent = nullptr);
    ~DeviceLink() override;   // shuts down

    const Timing& timing() const { return timing_; }
    Prompts& prompts() { return prompts_; }
    // Routing, registrations, the identity and the trace (see ReplyDispatcher.h).
    ReplyDispatcher& replies() { return *dispatcher_; }
    DeviceConnection& connection() { return *connection_; }

    // Connects once at start; on success the indicator goes on and `connected` is emitted. A
    // failure is silent (`connectFailure` says why).
    bool connectAtStart();
    // "Find WLAN Connection": the link is wanted again; waits up to the find interval (or
    // `limitMs`, where given) for it.
    bool findConnection(int limitMs = -1);
    // The window closes: the connection closes and every wait ends.
    void close();
    // Ends the receiver thread (frames not yet handled are dropped), then frees the client.
    void shutdown();

    Sent send(const QByteArray& bytes);

    // The connection indicator.
    bool linkIndicator() const { return indicator_; }
    void setLinkIndicator(bool on);
    // "host:port" and the system's reason the last connect failed; empty after a good one.
    QString connectFailure() const;
    QString address() const;
    QString identityText() const;

signals:
    void linkIndicatorChanged(bool on);
    void identityChanged(const QString& text);
    // The link came up at start or was found: the window asks the device who it is.
    void connected();

private:
    friend class DeviceOperation;
    enum class WaitEnd { Met, LinkLost, Closing };
    // The program's one nested event loop: blocks on the event queue until `done` holds, the
    // window closes or (with `endOnLoss`) a connection that was up has dropped.
    WaitEnd wait(const std::function<bool()>& done, bool endOnLoss);
    // The frames that have arrived and wait for the main thread are handled now, in order; no
    // event but theirs runs.
    void handleArrivedFrames();
    bool closing() const;
    bool waitSatisfied() const;

    Timing timing_;
    Prompts& prompts_;
    std::unique_ptr<DeviceConnection> connection_;
    std::unique_ptr<ReplyDispatcher> dispatcher_;
    std::unique_ptr<ReplyWindow> replyWindow_;
    bool indicator_ = false;
    bool linkLost_ = false;   // the connection dropped since the last request; ends open waits
    std::vector<const std::function<bool()>*> waits_;
};
