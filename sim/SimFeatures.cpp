/*
 * Builds the parts of the simulated device in a fixed order, all from the same simulator, and
 * hands the caller sole ownership of them through unique_ptr.
 */
#include "sim/SimFeatures.h"

#include "sim/SimDisplay.h"
#include "sim/SimFirmware.h"
#include "sim/SimRecorder.h"
#include "sim/SimSlots.h"

std::vector<std::unique_ptr<SimFeature>> makeSimFeatures(DeviceSimulator& sim)
{
    std::vector<std::unique_ptr<SimFeature>> features;
    features.push_back(std::make_unique<SimFirmware>(sim));
    features.push_back(std::make_unique<SimDisplay>(sim));
    features.push_back(std::make_unique<SimRecorder>(sim));
    features.push_back(std::make_unique<SimSlots>(sim));
    return features;
}
