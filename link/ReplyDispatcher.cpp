/*
 * Walks a received payload message by message and decides who gets each one. handleFrame reads the
 * word at the current position, lets a registered route, the claim or the built-in codes answer
 * it, and steps on by that message's size. The routing table in force is looked at anew for each
 * message, so a handler can change it in mid-frame. listeners_ holds bare pointers, so a listener
 * has to stop listening before it is destroyed.
 */
#include "link/ReplyDispatcher.h"

#include "link/Wire.h"

#include <algorithm>
#include <cstdio>

namespace {

QString hexPadded(quint32 value, int width)
{
    return QString::number(value, 16).toUpper().rightJustified(width, QLatin1Char('0'));
}

}  // namespace

ReplyDispatcher::ReplyDispatcher(QObject* parent) : QObject(parent) {}

ReplyRoutes::Registration ReplyDispatcher::registerReply(RoutingTable table, quint32 code, int size,
                                                       Handler handler)
{
    return routes_.add(table, code, size, std::move(handler));
}

ReplyRoutes::Claim ReplyDispatcher::claimFrames(Handler handler)
{
    return routes_.claim(std::move(handler), {});
}

bool ReplyDispatcher::framesClaimed() const
{
    return routes_.claimHandler() != nullptr;
}

void ReplyDispatcher::listen(ReplyListener* listener)
{
    listeners_.push_back(listener);
}

void ReplyDispatcher::stopListening(ReplyListener* listener)
{
    // The search runs from the back, so a listener entered twice loses its innermost entry first.
    // A reverse iterator's base() lies one element behind it, hence the std::next before the
    // erase.
    const auto it = std::find(listeners_.rbegin(), listeners_.rend(), listener);
    if (it != listeners_.rend())
        listeners_.erase(std::next(it).base());
}

void ReplyDispatcher::deliver(qint32 code, bool endsWait)
{
    // A word that comes while no conversation runs answers nothing anybody asked.
    if (!listeners_.empty())
        listeners_.back()->resultWord(code, endsWait);
}

void ReplyDispatcher::setIdentityText(const QString& text)
{
    if (identity_ == text)
        return;
    identity_ = text;
    emit identityChanged(text);
}

QString ReplyDispatcher::identityTextFor(const quint8* reply8)
{
    const quint32 first = Wire::wordAt(reply8);
    const quint32 second = Wire::wordAt(reply8 + Wire::WordSize);
    // The upper half keeps its sign, and hexPadded pads but never cuts, so 0xFFFF prints as
    // FFFFFFFF. The words 0x00000512 and 0x01230045 give "LAN V05; QVN0045 V123".
    const auto software = static_cast<qint16>(second >> 16);
    return QStringLiteral("LAN V") + hexPadded((first >> 8) & 0xFF, 2) + QStringLiteral("; QVN")
           + hexPadded(second & 0xFFFF, 4) + QStringLiteral(" V")
           + hexPadded(static_cast<quint32>(static_cast<qint32>(software)), 3);
}

void ReplyDispatcher::handleFrame(const quint8* payload, int length)
{
    traceBytes("<-", payload, length);
    ++framesWalked_;
    const quint8* pos = payload;
    int remaining = length;

    // A handler may close the window; the payload then lies in a ring that is gone.
    while (remaining >= Wire::WordSize && !stopped_) {
        const quint32 w = Wire::wordAt(pos);
        if (routingTable_ == RoutingTable::Recorder) {
            int size = Wire::WordSize;
            if (const ReplyRoutes::Route* route = routes_.find(RoutingTable::Recorder, w & 0xFFFF)) {
                // Read before the handler runs: a handler that releases its registration erases
                // the map entry `route` points to.
                size = route->size;
                // A copy: the handler may change the routes while it runs.
                const Handler handler = route->handler;
                handler(pos, remaining);
                if (size == ReplyRoutes::RestOfFrame)
                    return;
            } else {
                deliver(static_cast<qint32>(w), false);
            }
            // A size may reach past the payload: with 8 to skip and 4 left, pos stops at the end
            // while remaining drops to -4, which ends the loop.
            pos += std::min(size, remaining);
            remaining -= size;
            continue;
        }
        if (const Handler* claim = routes_.claimHandler()) {
            // The call runs on a copy, because a claim released from inside its own handler clears
            // the stored function before that handler has returned.
            const Handler handler = *claim;
            handler(pos, remaining);
            return;
        }
        const int size = commonReply(pos, remaining);
        if (size == 0)
            return;
        pos += std::min(size, remaining);
        remaining -= size;
    }
}

int ReplyDispatcher::commonReply(const quint8* pos, int remaining)
{
    // Higher bits take no part: the word 0x00000112 has code 0x12, which is 18. Routes are looked
    // up first, so a registered one takes precedence over the built-in meaning of its code.
    const qint32 code = static_cast<qint32>(Wire::wordAt(pos) & 0xFF);
    if (const ReplyRoutes::Route* route = routes_.find(RoutingTable::Common, quint32(code))) {
        const int size = route->size;
        const Handler handler = route->handler;
        handler(pos, remaining);
        return size == ReplyRoutes::RestOfFrame ? 0 : size;
    }
    switch (code) {
    case Wire::Reply::Acknowledge:
    case Wire::Reply::DeviceSoftware:
    case Wire::Reply::FactoryImage:
        deliver(code, false);
        return Wire::WordSize;
    case Wire::Reply::NoEffect:
        return Wire::WordSize;
    case Wire::Reply::Identity:
        // An identity reply cut short by the end of the payload is ignored.
        if (remaining < Wire::Reply::IdentitySize)
            return 0;
        setIdentityText(identityTextFor(pos));
        return Wire::Reply::IdentitySize;
    case Wire::Reply::Skipped:
        return Wire::Reply::SkippedSize;
    default:
        // An unknown code ends the walk as well as the wait, since its message size isn't known.
        deliver(code, true);
        return 0;
    }
}

void ReplyDispatcher::traceBytes(const char* direction, const quint8* bytes, int count) const
{
    if (!trace_)
        return;
    QByteArray hex = QByteArray(reinterpret_cast<const char*>(bytes), std::min(count, 16)).toHex(' ');
    std::fprintf(stderr, "%s %d bytes: %s%s\n", direction, count, hex.constData(), count > 16 ? " ..." : "");
}
