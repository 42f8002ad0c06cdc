#pragma once

#include "recording/RecordFlags.h"

#include <QByteArray>
#include <QtGlobal>

#include <memory>
#include <mutex>

// A stretch of band as the demo recorder records it, with signals worth hearing around its
// centre: an AM broadcast station with speech-like modulation, an upper-sideband voice, CW
// calling CQ, a narrow FM signal, a short data burst (FSK) and a noise floor. Every sample is a
// function of its index alone, so the band is the same whatever the order it is made in.
//
// The recording is `blocks` blocks of the recorder's code, each full as the device writes them
// (no block is padded with repeats). It is made when a block is first asked for and kept, once
// for every simulator of the process: listing the files costs nothing.
class DemoBand {
public:
    // Signal offsets from the centre, Hz: all within the narrowest band (40960 samples per second).
    static constexpr double AmOffset = -12000;
    static constexpr double UsbOffset = 3000;      // the suppressed carrier
    static constexpr double CwOffset = 8000;
    static constexpr double FmOffset = -4000;
    static constexpr double BurstOffset = 14000;
    static constexpr double CwWordsPerMinute = 20;
    // Where the data burst is, as a share of the recording, and how long it lasts (s).
    static constexpr double BurstAt = 0.6;
    static constexpr double BurstSeconds = 0.15;

    DemoBand(RecordFlags flags, int blocks);

    RecordFlags flags() const { return flags_; }
    int blocks() const { return blocks_; }
    // Block `index` (from 0), 4096 bytes.
    QByteArray block(quint32 index) const;

private:
    void make() const;

    RecordFlags flags_;
    int blocks_;
    mutable std::once_flag made_;
    mutable QByteArray data_;
};
