#pragma once

#include "link/DeviceOperation.h"

#include <functional>

// A conversation the test drives step by step: it sends, waits and reads the reply state the
// way an operation does, so link tests can watch one exchange at a time.
class ProbeOperation : public DeviceOperation {
public:
    using DeviceOperation::DeviceOperation;
    using DeviceOperation::Wait;

    Result run() override { return result(); }

    // An answer is expected from now on and nothing has come yet.
    void expectAnswer()
    {
        awaiting_ = true;
        reply_ = Wire::NothingYet;
    }
    Wait exchangeUntil(const QByteArray& request, const std::function<bool()>& answered, int preSendMs = -1)
    {
        return exchange(request, answered, preSendMs);
    }
    Wait awaitCondition(const std::function<bool()>& answered) { return await(answered); }
    // Waits for the next result word (or the end of the exchange).
    Wait awaitWord()
    {
        reply_ = Wire::NothingYet;
        return await([this] { return reply_ != Wire::NothingYet; });
    }
    DeviceLink::Sent sendBytes(const QByteArray& bytes) { return send(bytes); }
    void arm(int ms) { armReplyTimer(ms); }
    void disarm() { disarmReplyTimer(); }
    void setReply(qint32 word) { reply_ = word; }
    void setAwaiting(bool on) { awaiting_ = on; }
    const QString& finalText() const { return finalText_; }
};
