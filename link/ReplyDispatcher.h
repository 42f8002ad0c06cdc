#pragma once

#include "link/ReplyRoutes.h"

#include <QObject>
#include <QString>

#include <vector>

// The side of a conversation the walk talks to: the device's result words that no feature owns
// (acknowledgements, "which program runs", refusals, words the recorder table does not know).
// An operation is one while it runs; the innermost one gets the words.
class ReplyListener {
public:
    virtual ~ReplyListener() = default;
    // `endsWait`: the device ended the exchange with this word (a code the common table does not
    // know); otherwise the word is a step the listener judges itself.
    virtual void resultWord(qint32 code, bool endsWait) = 0;
};

// Walks every received frame (main thread): which table applies, the size of each message, the
// routes the features registered, the scan's claim on whole frames, and the link's own codes,
// the identity among them.
class ReplyDispatcher : public QObject {
    Q_OBJECT
public:
    using Handler = ReplyRoutes::Handler;

    explicit ReplyDispatcher(QObject* parent = nullptr);

    // Which table the walk reads replies by. The window sets it when the shown page changes, the
    // CLI for the operation it runs.
    void setRoutingTable(RoutingTable table) { routingTable_ = table; }
    RoutingTable routingTable() const { return routingTable_; }

    // A feature's reply code in the table it belongs to, with the size of its message
    // (`ReplyRoutes::RestOfFrame`: the rest of the frame, then the walk ends). The route lasts as
    // long as the returned registration.
    [[nodiscard]] ReplyRoutes::Registration registerReply(RoutingTable table, quint32 code, int size,
                                                          Handler handler);
    // Whole frames of the common table go to `handler` for as long as the claim lives.
    [[nodiscard]] ReplyRoutes::Claim claimFrames(Handler handler);
    bool framesClaimed() const;

    // Result words go to the innermost listener for as long as it is listening.
    void listen(ReplyListener* listener);
    void stopListening(ReplyListener* listener);
    // An operation converses with the device: a request of anybody else's would take its answers.
    bool conversing() const { return !listeners_.empty(); }

    // Walks one payload of 4..8200 bytes.
    void handleFrame(const quint8* payload, int length);
    // Frames walked since the link was made: none means the device has not said a word.
    quint64 framesWalked() const { return framesWalked_; }
    // Shut-down: the walk under way reads no more of its frame, and no later frame is walked.
    void stopWalking() { stopped_ = true; }

    // The identity text shown beside the link indicator; empty until the device said who it is.
    QString identityText() const { return identity_; }
    void setIdentityText(const QString& text);
    static QString identityTextFor(const quint8* reply8);

    // Protocol trace on stderr.
    void setTrace(bool on) { trace_ = on; }
    void traceBytes(const char* direction, const quint8* bytes, int count) const;

signals:
    void identityChanged(const QString& text);

private:
    // One reply of the common table; returns the bytes it takes, or 0 when the walk ends.
    int commonReply(const quint8* pos, int remaining);
    void deliver(qint32 code, bool endsWait);

    RoutingTable routingTable_ = RoutingTable::Common;
    ReplyRoutes routes_;
    std::vector<ReplyListener*> listeners_;
    QString identity_;
    bool trace_ = false;
    bool stopped_ = false;
    quint64 framesWalked_ = 0;
};
