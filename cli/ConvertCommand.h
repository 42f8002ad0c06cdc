#pragma once

#include "recording/Conversion.h"

struct CliContext;

// qvnlink-cli convert: a recording saved earlier (raw recorder data of whole 4096-byte blocks, a
// WAV or RF64 file, or SigMF) to a WAV file, a 16-bit WAV or SigMF, whole or a span of it, or one
// narrow band of it (--freq, --bandwidth), one file or several into a folder, without a device.
// Conversion decides and converts; the command asks about existing files and says what came.
struct ConvertOptions : Conversion::Request {
    bool json = false;   // one JSON document on stdout instead of a line per file
};

// Runs the conversion and returns the exit code: 0 done (also when a short last piece was left
// out, which is reported on stderr), 1 an input or an output failed, or blocks did not decode as
// recorded data (written all the same; how many and where the first one is are reported on
// stderr), or a span starts at or after the recording's end (in a batch: any of them; the others
// are still written), 2 bad or missing values, or two inputs of a batch that would write one name
// or an output that is an input, or a band outside a recording (nothing is converted).
int runConvertCommand(CliContext& context, const ConvertOptions& options);
