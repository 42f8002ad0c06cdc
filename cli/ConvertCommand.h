#pragma once

#include <QString>

#include <optional>

// qvnlink-cli convert: raw recorder data saved earlier (whole 4096-byte blocks) to a WAV file,
// without a device.
struct ConvertOptions {
    QString input;
    QString output;
    std::optional<qint64> rate;   // samples per second per channel; else taken from the input's name
    int layout = 4096;            // the piece size of the blocks: 4096, 2048 or 256
    bool swap = false;            // "Swap L/R (Invert Spectrum)"
};

// Runs the conversion and returns the exit code: 0 done (also when a short last piece was left
// out, which is reported on stderr), 1 the input or the output failed, 2 bad or missing values.
int runConvertCommand(const ConvertOptions& options);
