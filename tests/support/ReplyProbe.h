#pragma once

#include "link/DeviceLink.h"
#include "link/ReplyDispatcher.h"

// Hears the link's result words as a running operation would, for tests that watch the walk
// itself. `last` is -1 until a word came.
class ReplyProbe : public ReplyListener {
public:
    explicit ReplyProbe(DeviceLink& link) : replies_(link.replies()) { replies_.listen(this); }
    explicit ReplyProbe(ReplyDispatcher& replies) : replies_(replies) { replies_.listen(this); }
    ~ReplyProbe() override { replies_.stopListening(this); }
    ReplyProbe(const ReplyProbe&) = delete;
    ReplyProbe& operator=(const ReplyProbe&) = delete;

    void resultWord(qint32 code, bool endsWait) override
    {
        last = code;
        ended = ended || endsWait;
        ++count;
    }

    qint32 last = -1;
    bool ended = false;   // a word ended the exchange
    int count = 0;

private:
    ReplyDispatcher& replies_;
};
