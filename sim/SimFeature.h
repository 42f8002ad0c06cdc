#pragma once

// One part of the simulated device's behaviour (the firmware sink, the screen, ...).
//
// How a feature plugs in: derive from SimFeature, take the DeviceSimulator in the constructor and
// register the commands the feature answers there (sim.addCommand(Wire::Command::X, length,
// handler); a stream handler for raw data that follows a command). Then add one line to the list
// in SimFeatures.cpp. Tests reach the feature's controls with sim.feature<SimFoo>().
// DeviceSimulator itself knows no feature.
class SimFeature {
public:
    virtual ~SimFeature() = default;
};
