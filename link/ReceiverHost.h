#pragma once

#include <QtGlobal>

#include <memory>

class DeviceClient;
class QObject;
struct Timing;

// What the receiver thread sees of the connection it serves, and nothing more. Every call is
// safe from the receiver thread.
class ReceiverHost {
public:
    virtual ~ReceiverHost() = default;

    virtual const Timing& timing() const = 0;
    // The current client; replaced (never reconnected) after a failure.
    virtual std::shared_ptr<DeviceClient> client() const = 0;
    virtual void replaceClient() = 0;
    // The link is wanted: keep it up, reconnecting when it drops.
    virtual bool linkActive() const = 0;
    virtual bool shuttingDown() const = 0;
    // The main-thread object the frames of one read are posted to.
    virtual QObject* frameReceiver() const = 0;
};
