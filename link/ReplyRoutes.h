#pragma once

// The reply routing tables the link walks every received frame with. The link owns the common
// codes that drive the reply state; everything else belongs to a feature, which registers it.
//
// How a feature plugs in: at construction it calls
//     registration_ = link.replies().registerReply(RoutingTable::Recorder, RecorderProtocol::ListRowCode,
//                                        RecorderProtocol::ListRowLength, [this](const quint8* reply,
//                                        int available) { ... });
// and keeps the returned Registration as a member: the route goes with it. The handler gets the
// reply from its first word and how many payload bytes remain from there (never read past them);
// the walk then steps over `size` bytes, or ends when the size is `RestOfFrame`. An operation
// that takes whole frames while it runs (the scan) holds a Claim for exactly that time
// (`link.replies().claimFrames(handler)`). Which table applies is set from outside (`setRoutingTable`):
// by the window when the page changes, by the CLI per operation.

#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>

enum class RoutingTable {
    Common,     // codes are bits 0-7 of the first word
    Recorder,   // codes are bits 0-15 of the first word; claims do not apply
};

class ReplyRoutes {
    struct State;

public:
    using Handler = std::function<void(const quint8* reply, int available)>;
    // The reply takes the rest of the frame; the walk ends after it.
    static constexpr int RestOfFrame = -1;

    struct Route {
        int size = 4;
        Handler handler;
        quint64 id = 0;
    };

    // A route for as long as it lives. Movable, not copyable; an empty one routes nothing.
    class Registration {
    public:
        Registration() = default;
        Registration(Registration&& other) noexcept;
        Registration& operator=(Registration&& other) noexcept;
        ~Registration();
        void release();

    private:
        friend class ReplyRoutes;
        std::weak_ptr<State> state_;
        RoutingTable table_ = RoutingTable::Common;
        quint32 code_ = 0;
        quint64 id_ = 0;
    };

    // Whole frames for as long as it lives.
    class Claim {
    public:
        Claim() = default;
        Claim(Claim&& other) noexcept;
        Claim& operator=(Claim&& other) noexcept;
        ~Claim();
        void release();
        bool active() const { return id_ != 0 && !state_.expired(); }

    private:
        friend class ReplyRoutes;
        std::weak_ptr<State> state_;
        quint64 id_ = 0;
    };

    ReplyRoutes();

    // A second registration of the same code in the same table replaces the first; the first
    // then routes nothing when it goes.
    Registration add(RoutingTable table, quint32 code, int size, Handler handler);
    // Null when no feature owns this code in this table.
    const Route* find(RoutingTable table, quint32 code) const;

    // A newer claim replaces an older one. `onEnd` runs when this claim ends (not when replaced).
    Claim claim(Handler handler, std::function<void()> onEnd);
    const Handler* claimHandler() const;

private:
    std::shared_ptr<State> state_;
};
