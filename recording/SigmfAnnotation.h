#pragma once

#include <QString>

#include <optional>

// One annotation of a SigMF recording: a span of samples and, when given, the band of a signal in
// it (absolute Hz) and its name. Only the start is required by SigMF.
struct SigmfAnnotation {
    qint64 sampleStart = 0;                 // "core:sample_start"
    std::optional<qint64> sampleCount;      // "core:sample_count"
    std::optional<double> freqLowerEdge;    // "core:freq_lower_edge"
    std::optional<double> freqUpperEdge;    // "core:freq_upper_edge"
    QString label;                          // "core:label"; empty: none
};
