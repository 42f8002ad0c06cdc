/*
 * Turns a conversion request into one plan per input and runs each plan by one of three paths: raw
 * blocks, stored frames, or a narrow band cut from any input. Planning settles the input's kind,
 * rate and target names and records a fault in the plan instead of raising it, and running returns
 * that fault before it touches the input. A batch's plans can be compared for clashing names in
 * between. The paths report through the same result: failures pass through one helper that also
 * tells a stop from an error, and the list of files is filled in only after a successful write.
 */
#include "recording/Conversion.h"

#include "files/PlacedFile.h"
#include "files/SameFile.h"
#include "recording/LayoutDetection.h"
#include "recording/NarrowbandCut.h"
#include "recording/RecordFlags.h"
#include "recording/RecordingConverter.h"
#include "recording/RecordingDecoder.h"
#include "recording/RecordingSamples.h"
#include "recording/RecordingSource.h"
#include "recording/Tuner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The frame a second of the recording starts; saturated, as a span may name any time after the
// end and still means the end.
qint64 frameAt(double seconds, qint64 sampleRate)
{
    // 1.5 s at 40960 frames per second gives frame 61440. The limit sits just below the largest
    // qint64 (about 9.22e18), as converting a double outside the type's range is undefined; NaN
    // fails the comparison too and gives the maximum.
    const double frame = std::round(seconds * double(sampleRate));
    return frame < 9e18 ? qint64(frame) : std::numeric_limits<qint64>::max();
}

// Same file names, spelled as the file system would resolve them before any of them exists.
bool sameName(const QString& a, const QString& b)
{
    // Comparing absolute paths works for outputs that do not exist yet; isSameFile is asked only
    // when the spelled paths differ.
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath() || isSameFile(a, b);
}

// A null flag means the run cannot be stopped. Relaxed order is enough, as the flag's value is all
// that is read and no other data is handed over with it.
bool stopped(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

// What a text calls something the user gave: the command's option, or what the window's user chose.
QString given(const Conversion::Request& request, const QString& option, const QString& chosen)
{
    return request.commandWords ? option : chosen;
}

QString nothingToWrite(const Conversion::Request& request, const QString& input, double seconds)
{
    // Needs request.from to be set. The input's name has the highest marker and is filled in last,
    // so that a "%1" inside a file name is not taken for a marker by a later arg().
    return QStringLiteral("Nothing to write: \"%3\" holds %1 s of recording; %2 is at or after its end.")
        .arg(seconds, 0, 'f', 3)
        .arg(given(request, QStringLiteral("--from %1"), QStringLiteral("the start at %1 s")).arg(*request.from))
        .arg(input);
}

QString shiftWarning(const QString& written, int sourceBits, int shift)
{
    return QStringLiteral("\"%3\": the %1-bit samples were shifted right by %2 bits to 16 bits, the loudest sample "
                          "unclipped")
        .arg(sourceBits)
        .arg(shift)
        .arg(written);
}

// A raised flag wins over `text`, even when the step before it failed for its own reason. Callers
// pass null for failures before the main work starts, so that the real cause is shown there. The
// result comes in by value with what was filled in so far, so warnings gathered earlier survive.
Conversion::Result failure(Conversion::Result result, const QString& text, const std::atomic<bool>* cancel)
{
    result.written = false;
    result.fault = Conversion::Fault::Failed;
    result.stopped = stopped(cancel);
    result.error = result.stopped ? QStringLiteral("Stopped: nothing was written.") : text;
    return result;
}

// A cut's band checked against the input's before anything is written, and the rate and centre
// the cut gets.
void planCut(const Conversion::Request& request, Conversion::Plan& plan)
{
    const QString& input = plan.input;
    std::optional<qint64> rate;
    std::optional<qint64> centre;
    // Each refusal of a cut also sets stopsAll, unlike the faults planRate() sets, which concern
    // their own input alone.
    const auto refuse = [&plan](Conversion::Fault fault, const QString& text) {
        plan.fault = fault;
        plan.faultText = text;
        plan.stopsAll = true;
    };
    // Raw data has no header, so both values come from the file's name; request.rate is not
    // consulted for a cut.
    if (plan.kind == Conversion::InputKind::Raw) {
        rate = sampleRateFromFileName(input);
        centre = RecordingSource::centreFrequencyFromFileName(input);
        if (!rate) {
            return refuse(Conversion::Fault::Refused,
                          QStringLiteral("the sample rate of \"%1\" is not known: a cut of raw recorder data needs "
                                         "\"_<rate>Spls_\" in its name as a download names it")
                              .arg(input));
        }
    } else {
        // The other kinds are opened here just for their rate and centre. The source closes with
        // this scope, and cut() opens the input again for its samples.
        RecordingSource source;
        if (!source.open(input))
            return refuse(Conversion::Fault::Failed, source.errorString());
        rate = source.sampleRate();
        centre = source.centreFrequency();
    }
    if (!centre) {
        return refuse(Conversion::Fault::Refused,
                      QStringLiteral("the centre frequency of \"%1\" is not known (no auxi chunk, no SigMF frequency, "
                                     "no \"..._<Hz>Hz\" at the end of its name): %2 cannot be placed in it")
                          .arg(input, given(request, QStringLiteral("--freq"), QStringLiteral("the cut"))));
    }
    // A frame is a pair of samples, so the band is as wide as the sample rate and lies evenly
    // around the centre: 327680 Hz around 7074000 Hz reaches from 6910160 to 7237840 Hz.
    const double low = double(*centre) - double(*rate) / 2;
    const double high = double(*centre) + double(*rate) / 2;
    // Written as a negated test so that NaN is refused as well; a frequency exactly on an edge is
    // outside.
    if (!(*request.frequency > low && *request.frequency < high)) {
        return refuse(Conversion::Fault::Refused, QStringLiteral("%1 %2 Hz is outside the band of \"%5\", %3 to %4 Hz")
                                                      .arg(given(request, QStringLiteral("--freq"),
                                                                 QStringLiteral("The cut's frequency")))
                                                      .arg(std::llround(*request.frequency))
                                                      .arg(std::llround(low))
                                                      .arg(std::llround(high))
                                                      .arg(input));
    }
    // isCut() looks at the frequency alone, so whoever sets a frequency must set a bandwidth too:
    // it is read here without a check.
    if (*request.bandwidth > double(*rate)) {
        return refuse(Conversion::Fault::Refused, QStringLiteral("%1 %2 Hz is wider than \"%4\" (%3 Hz)")
                                                      .arg(given(request, QStringLiteral("--bandwidth"),
                                                                 QStringLiteral("The cut's bandwidth")))
                                                      .arg(std::llround(*request.bandwidth))
                                                      .arg(*rate)
                                                      .arg(input));
    }
    // The output rate is the input's divided by a whole factor: 327680 divided by 16 gives 20480.
    // Both values go into the target's name, so they must be known before plan() builds it. After
    // a refusal they stay 0.
    plan.cutRate = *rate / Tuner::decimationFor(double(*rate), *request.bandwidth, Tuner::Rate::Whole);
    plan.cutCentre = std::llround(*request.frequency);
}

// Raw data's rate: the one given, or the one its name holds.
void planRate(const Conversion::Request& request, Conversion::Plan& plan)
{
    // A given rate wins over the one in the name, and applies to every raw input of the request.
    plan.rate = request.rate ? request.rate : sampleRateFromFileName(plan.input);
    if (!plan.rate) {
        plan.fault = Conversion::Fault::Usage;
        plan.faultText = request.commandWords
                             ? QStringLiteral("the sample rate is missing for \"%1\": give --rate, or an input whose "
                                              "name holds \"_<rate>Spls_\" as a download names it")
                                   .arg(plan.input)
                             : QStringLiteral("the sample rate is missing for \"%1\": its name must hold "
                                              "\"_<rate>Spls_\" as a download names it")
                                   .arg(plan.input);
        return;
    }
    // The recorder's flags hold a rate as a code, so a rate without one cannot be converted, even
    // when the user gave it. convertRaw() relies on rateCode having been set here.
    const std::optional<int> code = rateCodeForSampleRate(*plan.rate);
    if (!code) {
        plan.fault = Conversion::Fault::Usage;
        plan.faultText = QStringLiteral("invalid sample rate %1%2: expected 40960, 81920, 163840 or 327680")
                             .arg(*plan.rate)
                             .arg(request.rate ? QString() : QStringLiteral(" in the name of \"%1\"").arg(plan.input));
        return;
    }
    plan.rateCode = *code;
}

// The layout of raw data's blocks: the one given, or the one its first blocks decode in; a given
// one that does not fit is warned about. None, with the reason in `result`, when there is none.
std::optional<int> findLayout(const QString& input, const std::optional<int>& given, bool commandWords,
                              Conversion::Result& result)
{
    QFile file(input);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("Cannot open file \"%1\". %2").arg(input, file.errorString());
        return std::nullopt;
    }
    // Checked before detection, which needs at least one whole block to judge.
    if (file.size() < RecordingBlockSize) {
        result.error = QStringLiteral("Cannot convert \"%3\": it holds no whole block of %1 bytes (%2 bytes in all).")
                           .arg(RecordingBlockSize)
                           .arg(file.size())
                           .arg(input);
        return std::nullopt;
    }
    // Detection runs even when a layout was given, as its outcome is what the warning below rests
    // on.
    const LayoutDetection detection = LayoutDetection::examineStart(file);
    const std::optional<int> found = detection.subBlockSize();
    // `given` is the parameter here and hides the helper of that name. The user's layout is kept
    // even when it does not fit: the mismatch becomes a warning that names the fitting layout, if
    // one was found, and the conversion goes on.
    if (given) {
        if (!detection.fits(*given)) {
            result.warnings.append(
                QStringLiteral("warning: \"%3\" does not decode as a recording with --layout %1: the WAV will sound "
                               "like noise.%2")
                    .arg(*given)
                    .arg(found ? QStringLiteral(" It decodes with --layout %1.").arg(*found) : QString())
                    .arg(input));
        }
        return given;
    }
    // Without a given layout, data that fits none is turned down rather than written as noise. The
    // hint about --layout is left out for the window, whose user has no such option.
    if (!found) {
        result.error = QStringLiteral("Cannot convert \"%1\": it does not decode as a recording with any block layout "
                                      "(4096, 2048 or 256); it may be a text, a picture or other data.%2")
                           .arg(input, commandWords ? QStringLiteral(" Give --layout to convert it anyway.") : QString());
    }
    return found;
}

// Raw recorder data: blocks decoded and judged one by one.
Conversion::Result convertRaw(const Conversion::Request& request, const Conversion::Plan& plan,
                              const Conversion::Progress& progress, const std::atomic<bool>* cancel)
{
    Conversion::Result result;
    const QString& input = plan.input;
    // findLayout() puts its reason into result.error, which is then handed back to failure() as
    // the text.
    const std::optional<int> layout = findLayout(input, request.layout, request.commandWords, result);
    if (!layout)
        return failure(result, result.error, nullptr);

    const RecordFlags flags = RecordFlags::recording(plan.rateCode, *layout);
    RecordingOutput::Settings settings;
    settings.format = request.format;
    settings.auxi = request.auxi;
    settings.centreFrequency = RecordingSource::centreFrequencyFromFileName(input);
    settings.description = QFileInfo(input).fileName();
    RecordingConverter converter(input, plan.target, flags, request.swap, settings);
    // With neither end set no span is set at all. With one set, a missing start becomes frame 0
    // and a missing end stays empty rather than becoming a number.
    if (request.from || request.to)
        converter.setSpan(request.from ? frameAt(*request.from, flags.sampleRate()) : 0,
                          request.to ? std::optional<qint64>(frameAt(*request.to, flags.sampleRate())) : std::nullopt);
    converter.setProgress(progress);
    converter.setCancel(cancel);
    const RecordingConverter::Result converted = converter.run();
    const auto secondsOf = [&](qint64 frames) { return double(frames) / double(flags.sampleRate()); };
    // Filled in before the outcome is looked at, so a failed result carries the rate, centre and
    // source bits as well.
    result.rate = flags.sampleRate();
    result.centre = settings.centreFrequency;
    result.sourceBits = 8 * flags.bytesPerSample();
    // The recording's length is known only after decoding, so a start past the end shows up here
    // and not before the run. The frames decoded give the length the message names.
    if (!converted.ok && converted.spanPastEnd && request.from)
        return failure(result, nothingToWrite(request, input, secondsOf(converted.framesDecoded)), cancel);
    if (!converted.ok)
        return failure(result, converted.error, cancel);
    result.written = true;
    result.mainName = converted.written;
    result.blocks = converted.blocks;
    result.frames = converted.frames;
    result.wav16Shift = converted.wav16Shift;
    result.trailingBytes = converted.trailingBytes;
    result.sizesUnknown = converted.sizesUnknown;
    result.damagedBlocks = converted.damagedBlocks;
    result.firstDamagedBlock = converted.firstDamagedBlock;
    result.firstDamagedFrame = converted.firstDamagedFrame;
    if (converted.trailingBytes > 0) {
        result.warnings.append(
            QStringLiteral("the last %1 bytes of \"%3\" are less than a block of %2 bytes and were not decoded")
                .arg(converted.trailingBytes)
                .arg(RecordingBlockSize)
                .arg(input));
    }
    // The bits written are the source's unless the output changes them: 16 when a shift is
    // reported, otherwise 32 for SigMF. The test asks whether the optional holds a value, so a
    // shift of 0 counts too.
    result.bits = result.sourceBits;
    if (converted.wav16Shift) {
        result.bits = 16;
        result.warnings.append(shiftWarning(converted.written, result.sourceBits, *converted.wav16Shift));
    } else if (request.format == RecordingOutput::Format::Sigmf) {
        result.bits = 32;
    }
    if (converted.sizesUnknown) {
        result.warnings.append(
            QStringLiteral("\"%1\" is not a regular file: the WAV went in as a stream whose header gives its sizes as "
                           "unknown (0xFFFFFFFF); a 16-bit WAV (--format wav16) gives them exactly")
                .arg(converted.written));
    }
    // Blocks are counted from 0 inside and from 1 in the text, while the byte offset uses the
    // inner count: index 2 reads as block 3 at byte 8192. The two names go in by one arg() call,
    // which replaces both markers at once, so a marker inside one name cannot catch the other.
    if (converted.damagedBlocks > 0) {
        // Written whole all the same: the file holds what the device kept, and the user learns
        // where to listen.
        result.damage = QStringLiteral("\"%6\": %1 of %2 blocks do not decode as recorded data (damaged or erased "
                                       "memory, or other data); the first is block %3 (byte %4 of \"%7\", %5 s into "
                                       "the recording). They were written as decoded.")
                            .arg(converted.damagedBlocks)
                            .arg(converted.blocks)
                            .arg(converted.firstDamagedBlock + 1)
                            .arg(converted.firstDamagedBlock * RecordingBlockSize)
                            .arg(secondsOf(converted.firstDamagedFrame), 0, 'f', 3)
                            .arg(converted.written, input);
    }
    return result;
}

// What a WAV, RF64 or SigMF input or a cut wrote, and the shift said beside it.
void takeFrames(const Conversion::Request& request, Conversion::Result& result, const QString& written,
                qint64 frames, qint64 rate, std::optional<qint64> centre, int bytesPerSample,
                std::optional<int> wav16Shift)
{
    result.written = true;
    result.mainName = written;
    result.frames = frames;
    result.rate = rate;
    result.centre = centre;
    result.sourceBits = 8 * bytesPerSample;
    result.wav16Shift = wav16Shift;
    // The same order as for raw data: SigMF is written in 32 bits, other formats in the source's
    // width, and a reported shift overrides both with 16.
    result.bits = request.format == RecordingOutput::Format::Sigmf ? 32 : 8 * bytesPerSample;
    if (wav16Shift) {
        result.bits = 16;
        result.warnings.append(shiftWarning(written, 8 * bytesPerSample, *wav16Shift));
    }
}

// A WAV, RF64 or SigMF input as it is, in another format or a span of it: its frames as stored.
Conversion::Result convertFrames(const Conversion::Request& request, const Conversion::Plan& plan,
                                 const Conversion::Progress& progress, const std::atomic<bool>* cancel)
{
    Conversion::Result result;
    const QString& input = plan.input;
    RecordingSource source;
    if (!source.open(input))
        return failure(result, source.errorString(), nullptr);
    // A frame is two samples side by side, so 24-bit samples make frames of 6 bytes.
    const int frameBytes = 2 * source.bytesPerSample();
    const qint64 first = request.from ? frameAt(*request.from, source.sampleRate()) : 0;
    // Without an end the span runs to the largest frame number, and the loop below then ends when
    // the source has no more to give.
    const qint64 end = request.to ? frameAt(*request.to, source.sampleRate()) : std::numeric_limits<qint64>::max();
    // Turned down before the output is created, so a start at or after the end leaves the target
    // alone.
    if (request.from && first >= source.expectedFrames())
        return failure(result, nothingToWrite(request, input, double(source.expectedFrames()) / source.sampleRate()),
                       nullptr);
    RecordingOutput::Settings settings;
    settings.format = request.format;
    settings.auxi = request.auxi;
    settings.centreFrequency = source.centreFrequency();
    settings.description = QFileInfo(input).fileName();
    PlacedFile file(RecordingOutput::primaryName(plan.target, request.format));
    RecordingOutput output(file, settings);
    if (!file.open() || !output.begin(source.sampleRate(), source.bytesPerSample()))
        return failure(result, output.errorString(), nullptr);
    // The frames the span should give, for progress only; the loop itself does not depend on it.
    const qint64 total = std::min(end, source.expectedFrames()) - first;
    QByteArray buffer;
    // `at` is the input frame the next piece starts at. Reading always begins at the input's first
    // frame; pieces before the span are read and dropped.
    for (qint64 at = 0; at < end;) {
        // The text is empty because failure() finds the flag raised and puts in its own.
        if (stopped(cancel))
            return failure(result, QString(), cancel);
        // Negative is a read error and 0 the end of the input; they must be told apart, or a
        // broken read would pass for a complete file.
        const qint64 got = source.read(buffer);
        if (got < 0)
            return failure(result, source.errorString(), cancel);
        if (got == 0)
            break;
        const qint64 count = got / frameBytes;
        // Exchanges the two halves of each frame in place: in a 6-byte frame, bytes 0 to 2 change
        // places with bytes 3 to 5. It has to come before append(), which takes its bytes from
        // this buffer.
        if (request.swap) {
            auto* frames = reinterpret_cast<uchar*>(buffer.data());
            for (qint64 i = 0; i < count; ++i)
                std::swap_ranges(frames + i * frameBytes, frames + i * frameBytes + frameBytes / 2,
                                 frames + i * frameBytes + frameBytes / 2);
        }
        // The part of this piece that lies in the span. With the span starting at frame 1000, a
        // piece of 512 frames at 512 covers 512 to 1023: from is 1000 and to is 1024, so 488
        // frames are skipped and 24 written. A piece wholly before the span gives to <= from and
        // appends nothing.
        const qint64 from = std::max(at, first);
        const qint64 to = std::min(at + count, end);
        if (to > from
            && !output.append(reinterpret_cast<const uchar*>(buffer.constData()) + (from - at) * frameBytes,
                              (to - from) * frameBytes))
            return failure(result, output.errorString(), cancel);
        at += count;
        // Counted from the span's start: the pieces before it report 0, and the last piece, which
        // may reach past the end, is held at the total.
        if (progress)
            progress(std::clamp<qint64>(at - first, 0, total), total);
    }
    // The write counts as done only once finish() succeeds; the name, frame count and shift are
    // taken from the output after that.
    if (!output.finish())
        return failure(result, output.errorString(), cancel);
    takeFrames(request, result, output.mainName(), output.frames(), source.sampleRate(), settings.centreFrequency,
               source.bytesPerSample(), output.wav16Shift());
    return result;
}

// One band of any input, as a recording of its own.
Conversion::Result cut(const Conversion::Request& request, const Conversion::Plan& plan,
                       const Conversion::Progress& progress, const std::atomic<bool>* cancel)
{
    Conversion::Result result;
    const QString& input = plan.input;
    RecordingSamples recording;
    if (!recording.open(input))
        return failure(result, recording.errorString(), nullptr);
    // The rate is a double here and is rounded to a whole number, as frameAt() counts in whole
    // samples per second.
    const auto sampleAt = [&](double seconds) { return frameAt(seconds, qint64(std::llround(recording.rate()))); };
    const qint64 first = request.from ? sampleAt(*request.from) : 0;
    // A given end may lie after the last sample and is passed on as it is; only the start is
    // checked against the count.
    const qint64 end = request.to ? sampleAt(*request.to) : recording.count();
    if (request.from && first >= recording.count())
        return failure(result, nothingToWrite(request, input, double(recording.count()) / recording.rate()),
                       nullptr);
    RecordingOutput::Settings settings;
    settings.format = request.format;
    settings.auxi = request.auxi;
    // The description names the band asked for. The file name goes in last, so that a percent sign
    // in it cannot be taken for a marker.
    settings.description = QStringLiteral("%3, %1 Hz wide around %2 Hz")
                               .arg(std::llround(*request.bandwidth))
                               .arg(std::llround(*request.frequency))
                               .arg(QFileInfo(input).fileName());
    PlacedFile file(RecordingOutput::primaryName(plan.target, request.format));
    if (!file.open())
        return failure(result, file.errorText(), nullptr);
    const NarrowbandCut::Result written = NarrowbandCut::write(recording, *request.frequency, *request.bandwidth, first,
                                                               end, file, settings, progress, cancel);
    if (!written.ok)
        return failure(result, written.error, cancel);
    // A cut counts as 4 bytes per sample whatever its input held, so sourceBits is 32. Rate and
    // centre come from what was written, not from the plan.
    takeFrames(request, result, written.written, written.frames, written.sampleRate, std::llround(written.centre), 4,
               written.wav16Shift);
    return result;
}

} // namespace

Conversion::InputKind Conversion::inputKind(const QString& input)
{
    // Lower-cased, so the endings match in any case. Either file of a SigMF pair names the
    // recording.
    const QString name = QFileInfo(input).fileName().toLower();
    if (name.endsWith(QLatin1String(".sigmf-meta")) || name.endsWith(QLatin1String(".sigmf-data")))
        return InputKind::Sigmf;
    if (name.endsWith(QLatin1String(".wav")) || name.endsWith(QLatin1String(".rf64"))) {
        // Raw data saved under a WAV's name is still raw data: a WAV says so in its first bytes.
        QFile file(input);
        // An empty file, or one that starts with other bytes, goes on to be raw data. One that
        // cannot be opened stays a WAV, so that opening it later reports the error instead of a
        // complaint about a missing sample rate.
        const QByteArray magic = file.open(QIODevice::ReadOnly) ? file.read(4) : QByteArray();
        if (magic == "RIFF" || magic == "RF64" || !file.isOpen())
            return InputKind::Wav;
    }
    return InputKind::Raw;
}

QString Conversion::cutBaseName(const QString& input, qint64 rate, qint64 centre)
{
    // The centre counts only at the very end of the name, where "_16" may follow it; the rate may
    // stand anywhere between underscores.
    static const QRegularExpression centrePart(QStringLiteral("(\\d{1,12})Hz(?:_16)?$"));
    static const QRegularExpression ratePart(QStringLiteral("_(\\d{1,12})Spls_"));
    // Only the last ending is dropped: "a.b.WAV" keeps "a.b".
    QString base = QFileInfo(input).completeBaseName();
    const QString centreText = QString::number(centre);
    const QRegularExpressionMatch c = centrePart.match(base);
    // Where the centre's digits start: a rate part missing goes before them.
    qsizetype at = 0;
    // The centre goes first, since a missing rate is placed relative to it. Replacing the digits
    // leaves everything before them in place, so the captured start still holds in the new text.
    if (c.hasMatch()) {
        base.replace(c.capturedStart(1), c.capturedLength(1), centreText);
        at = c.capturedStart(1);
    } else {
        base += QLatin1Char('_') + centreText + QStringLiteral("Hz");
        // Steps back over the digits and the two letters of "Hz": "take" becomes "take_7084000Hz",
        // 14 characters, and 14 - 7 - 2 = 5 is where the digits start.
        at = base.size() - centreText.size() - 2;
    }
    const QRegularExpressionMatch r = ratePart.match(base);
    if (r.hasMatch()) {
        base.replace(r.capturedStart(1), r.capturedLength(1), QString::number(rate));
    } else {
        // The rate part needs an underscore on both sides to be found again in a later cut.
        // "take_7084000Hz" has one before the digits and becomes "take_20480Spls_7084000Hz";
        // "rec7084000Hz" has none, so one is added: "rec_20480Spls_7084000Hz". At position 0 there
        // is no character to look at, and one is added as well.
        const bool joined = at > 0 && base.at(at - 1) == QLatin1Char('_');
        base.insert(at, (joined ? QString() : QStringLiteral("_")) + QString::number(rate) + QStringLiteral("Spls_"));
    }
    return base;
}

QString Conversion::targetInFolder(const QString& folder, const QString& input, qint64 cutRate, qint64 cutCentre,
                                   RecordingOutput::Format format)
{
    // A rate above 0 marks a cut. Other inputs, and a cut that was refused, keep their own base
    // name.
    const QString base = cutRate > 0 ? cutBaseName(input, cutRate, cutCentre) : QFileInfo(input).completeBaseName();
    // A SigMF recording is named by its metadata file; plan() gets the names of all its files from
    // fileNames().
    if (RecordingOutput::isSigmf(format))
        return QDir(folder).filePath(base + QStringLiteral(".sigmf-meta"));
    return RecordingOutput::nameInFormat(QDir(folder).filePath(base + QStringLiteral(".WAV")), format);
}

Conversion::Plan Conversion::plan(const Request& request, const QString& input)
{
    Plan plan;
    plan.input = input;
    plan.kind = inputKind(input);
    // The cut is asked about first because it applies to every kind. A WAV or SigMF input
    // converted whole or by span needs no planning of its own, so trouble with it shows only in
    // run().
    if (request.isCut())
        planCut(request, plan);
    else if (plan.kind == InputKind::Raw)
        planRate(request, plan);
    // A folder wins over a single output name. The target needs cutRate and cutCentre, so this
    // must follow planCut(); it is filled in even when the plan holds a fault.
    plan.target = request.folder.isEmpty()
                      ? request.output
                      : targetInFolder(request.folder, input, plan.cutRate, plan.cutCentre, request.format);
    plan.files = RecordingOutput::fileNames(plan.target, request.format);
    return plan;
}

QStringList Conversion::clashes(const Request& request, const QList<Plan>& plans)
{
    QStringList found;
    for (int i = 0; i < plans.size(); ++i) {
        // Starting at i + 1 compares each pair of plans once and never a plan with itself.
        for (int j = i + 1; j < plans.size(); ++j) {
            for (const QString& name : plans[i].files) {
                const auto clash = std::find_if(plans[j].files.begin(), plans[j].files.end(),
                                                [&](const QString& other) { return sameName(name, other); });
                if (clash == plans[j].files.end())
                    continue;
                found.append(QStringLiteral("\"%1\" and \"%2\" would both be written as \"%3\": convert them into "
                                            "different folders")
                                 .arg(plans[i].input, plans[j].input, name));
                // One shared name is enough to report the pair; without this, two SigMF outputs of
                // the same name would be listed once per file.
                break;
            }
        }
        // Compared with every input, not just the plan's own: an output that replaced another
        // input would destroy it, perhaps before its turn to be read.
        for (const QString& name : plans[i].files) {
            for (const QString& input : request.inputs) {
                if (sameName(name, input)) {
                    found.append(QStringLiteral("\"%1\", the output of \"%2\", is the input \"%3\": the output must be "
                                                "another file")
                                     .arg(name, plans[i].input, input));
                }
            }
        }
    }
    return found;
}

Conversion::Result Conversion::run(const Request& request, const Plan& plan, const Progress& progress,
                                   const std::atomic<bool>* cancel)
{
    // A plan's fault becomes the result without opening anything, so a caller may run every plan
    // and treat the outcomes alike.
    if (plan.fault != Fault::None) {
        Result result;
        result.fault = plan.fault;
        result.error = plan.faultText;
        return result;
    }
    // The cut must be tested first: it takes raw, WAV and SigMF inputs alike, and the kind decides
    // only when the whole band is kept.
    Result result = request.isCut()                ? cut(request, plan, progress, cancel)
                    : plan.kind != InputKind::Raw ? convertFrames(request, plan, progress, cancel)
                                                   : convertRaw(request, plan, progress, cancel);
    // A failed or stopped run leaves the list empty, so the names in it stand for files that are
    // in place.
    if (result.written)
        result.files = plan.files;
    return result;
}

QString Conversion::summary(const Request& request, const Result& result)
{
    // The line is joined from pieces that are each filled in on their own, so a percent sign in
    // the file name cannot disturb the numbers after it.
    QString line = QStringLiteral("%1: ").arg(result.mainName);
    // Only the raw path sets a block count; for the others the line goes straight to the frames,
    // as in "take.WAV: 40960 frames of 2 x 16 bits at 40960 samples per second".
    if (result.blocks)
        line += QStringLiteral("%1 blocks, ").arg(*result.blocks);
    line += QStringLiteral("%1 frames of 2 x %2 bits at %3 samples per second")
                .arg(result.frames)
                .arg(result.bits)
                .arg(result.rate);
    // The width is the one asked for, while the centre is the one the result holds.
    if (request.isCut())
        line += QStringLiteral(", %1 Hz wide around %2 Hz").arg(std::llround(*request.bandwidth)).arg(result.centre.value_or(0));
    return line;
}
