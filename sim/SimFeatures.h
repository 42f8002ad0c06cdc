#pragma once

#include "sim/SimFeature.h"

#include <memory>
#include <vector>

class DeviceSimulator;

// Every feature of the simulated device, made for one simulator. The list is a plain function
// rather than self-registration: the simulator is a static library, and a feature file that
// nothing else refers to would be left out of the program by the linker.
std::vector<std::unique_ptr<SimFeature>> makeSimFeatures(DeviceSimulator& sim);
