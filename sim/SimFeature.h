#pragma once

#include <QByteArray>
#include <QList>

// One part of the simulated device's behaviour (the firmware sink, the screen, ...).
//
// How a feature plugs in: derive from SimFeature, take the DeviceSimulator in the constructor and
// register the commands the feature answers there (sim.addCommand(FooProtocol::Command, length,
// handler); a stream handler for raw data that follows a command). Then add one line to the list
// in SimFeatures.cpp. Tests reach the feature's controls with sim.feature<SimFoo>().
// DeviceSimulator itself knows no feature.
class SimFeature {
public:
    virtual ~SimFeature() = default;
};

// A copy of a list the simulator thread keeps growing, for a test thread to read. It has a buffer
// of its own: a shared one would be grown in place by the simulator thread while the caller still
// reads it, because Qt's sharing check is not a synchronising read.
template <class T>
QList<T> unsharedCopy(const QList<T>& list)
{
    return QList<T>(list.cbegin(), list.cend());
}

inline QByteArray unsharedCopy(const QByteArray& bytes)
{
    return QByteArray(bytes.constData(), bytes.size());
}
