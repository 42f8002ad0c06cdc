#pragma once

#include "recording/RecordingOutput.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>

// A recording saved earlier (raw recorder data of whole 4096-byte blocks, a WAV or RF64 file, or
// SigMF) to a WAV file, a 16-bit WAV or SigMF, whole or a span of it, or one narrow band of it,
// without a device. Both fronts take their decisions from here: `qvnlink-cli convert` and the
// window (the Recorder page's Convert, the Recording page's cut), so that one file is named,
// read and written alike from either. Nothing here prints or asks: the front asks before an
// existing file is replaced and says what the result holds in its own way.
//
// A request is planned per input first (kind, rate, target names, a cut's rate and centre), which
// reads no more than a header; then each plan is run, on whatever thread the front likes.
class Conversion {
public:
    // What the user asked for.
    struct Request {
        QStringList inputs;
        QString output;               // one input: the file to write
        QString folder;               // or the folder each input's file goes into
        std::optional<qint64> rate;   // raw data: samples per second per channel; else from each name
        std::optional<int> layout;    // raw data: the piece size of the blocks (4096, 2048 or 256); else found
        bool swap = false;            // "Swap L/R (Invert Spectrum)"
        RecordingOutput::Format format = RecordingOutput::Format::Wav;
        bool auxi = false;
        std::optional<double> from;   // seconds
        std::optional<double> to;
        std::optional<double> frequency;   // a cut: the band's centre, absolute Hz
        std::optional<double> bandwidth;   // and its width, Hz
        // The texts name the command's options (--rate, --from, --freq, ...); the window's texts
        // name what its user chose instead, as its user has no options to give.
        bool commandWords = true;

        bool isCut() const { return frequency.has_value(); }
    };

    // How an input is read: raw recorder data keeps its own path (layout found, blocks judged),
    // the others are read as stored, or as samples for a cut.
    enum class InputKind { Raw, Wav, Sigmf };

    // Why nothing was written. Usage: a value is missing or wrong (the command's usage helps);
    // Refused: the request cannot be done as asked; Failed: reading or writing went wrong.
    enum class Fault { None, Usage, Refused, Failed };

    struct Plan {
        QString input;
        InputKind kind = InputKind::Raw;
        QString target;               // the output given, or the name in the folder
        QStringList files;            // every file the target gives (SigMF: dataset and metadata)
        std::optional<qint64> rate;   // raw data: samples per second per channel
        int rateCode = 0;
        qint64 cutRate = 0;           // a cut: its rate and centre
        qint64 cutCentre = 0;
        // Found before anything is read. A cut's band that does not fit stops the whole request
        // (stopsAll: nothing is converted); a raw input whose rate is not known fails alone.
        Fault fault = Fault::None;
        QString faultText;
        bool stopsAll = false;
    };

    struct Result {
        bool written = false;         // the files are in place (also with damaged blocks)
        Fault fault = Fault::None;    // when not written
        QString error;
        bool stopped = false;         // the cancel flag ended it; nothing was written
        QString mainName;             // the file a user opens: the WAV, or the SigMF metadata
        QStringList files;            // every file written
        std::optional<qint64> blocks; // raw data: blocks decoded
        qint64 frames = 0;
        qint64 rate = 0;
        std::optional<qint64> centre;
        int sourceBits = 0;           // bits per sample as read (a cut: 32)
        int bits = 0;                 // bits per sample written
        std::optional<int> wav16Shift;
        qint64 damagedBlocks = 0;
        qint64 firstDamagedBlock = -1;    // from 0
        qint64 firstDamagedFrame = -1;
        qint64 trailingBytes = 0;
        bool sizesUnknown = false;
        // Said beside the result, in order: a layout that does not fit, a short last piece, the
        // 16-bit shift, sizes a stream could not give.
        QStringList warnings;
        // Blocks that do not decode as recorded data: how many and where the first one is.
        QString damage;
    };

    // Blocks (raw data) or frames done so far and in all.
    using Progress = std::function<void(qint64 done, qint64 total)>;

    static InputKind inputKind(const QString& input);

    // A cut's base name: the "_<rate>Spls_" and "<centre>Hz" parts of a download's name carry the
    // cut's rate and centre ("File3_327680Spls_7074000Hz" cut to 7084000 Hz, 12.5 kHz wide, gives
    // "File3_20480Spls_7084000Hz"); a name without them gets them at its end.
    static QString cutBaseName(const QString& input, qint64 rate, qint64 centre);
    // Where an input's file goes in a folder: its name (a cut's with its new rate and centre, when
    // cutRate > 0) with the format's ending.
    static QString targetInFolder(const QString& folder, const QString& input, qint64 cutRate, qint64 cutCentre,
                                  RecordingOutput::Format format);

    static Plan plan(const Request& request, const QString& input);
    // Every name a batch will write, checked before any of it is: two inputs that would write one
    // file, and an output that is one of the inputs. What clashes, in words; empty when none does.
    static QStringList clashes(const Request& request, const QList<Plan>& plans);

    // Converts one planned input. Progress comes on the calling thread; `cancel` is read between
    // pieces and ends the run with nothing written.
    static Result run(const Request& request, const Plan& plan, const Progress& progress = {},
                      const std::atomic<bool>* cancel = nullptr);

    // The line that says what one input gave: its file, frames, bits and rate (and a cut's band).
    static QString summary(const Request& request, const Result& result);
};
