/*
 * Loads, edits and writes the annotations of a recording as JSON. open() picks the metadata file
 * and fills two members: root_ with the whole document, read from disk or made by describeWav(),
 * and annotations_ with the sorted array that add() and remove() change. root() joins the two
 * again for save(), so an edit reaches the disk only through save().
 */
#include "recording/SigmfAnnotations.h"

#include "files/PlacedFile.h"
#include "recording/RecordingSource.h"
#include "recording/SigmfMeta.h"
#include "recording/WavReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace {

const QString MetaEnding = QStringLiteral(".sigmf-meta");
const QString DataEnding = QStringLiteral(".sigmf-data");

// The sort key for both open() and add(). A missing or non-numeric start counts as 0, so such an
// entry sorts to the front; a number with a fraction is rounded to a whole sample.
qint64 startOf(const QJsonValue& annotation)
{
    return qint64(std::llround(annotation.toObject().value(QStringLiteral("core:sample_start")).toDouble(0)));
}

} // namespace

bool SigmfAnnotations::fail(Refusal refusal, const QString& reason)
{
    refusal_ = refusal;
    error_ = reason;
    return false;
}

SigmfAnnotation SigmfAnnotations::fromJson(const QJsonObject& object)
{
    SigmfAnnotation annotation;
    annotation.sampleStart = startOf(object);
    const QJsonValue count = object.value(QStringLiteral("core:sample_count"));
    // Only a JSON number sets an optional field, so an absent count stays distinct from a count of
    // 0.
    if (count.isDouble())
        annotation.sampleCount = qint64(std::llround(count.toDouble()));
    const QJsonValue lower = object.value(QStringLiteral("core:freq_lower_edge"));
    if (lower.isDouble())
        annotation.freqLowerEdge = lower.toDouble();
    const QJsonValue upper = object.value(QStringLiteral("core:freq_upper_edge"));
    if (upper.isDouble())
        annotation.freqUpperEdge = upper.toDouble();
    annotation.label = object.value(QStringLiteral("core:label")).toString();
    return annotation;
}

// Writes just the keys the struct knows and leaves out unset ones. Taking a loaded annotation
// through the struct and back would lose its other keys, so annotations_ holds the JSON values
// themselves.
QJsonObject SigmfAnnotations::toJson(const SigmfAnnotation& annotation)
{
    QJsonObject object;
    object.insert(QStringLiteral("core:sample_start"), annotation.sampleStart);
    if (annotation.sampleCount)
        object.insert(QStringLiteral("core:sample_count"), *annotation.sampleCount);
    if (annotation.freqLowerEdge)
        object.insert(QStringLiteral("core:freq_lower_edge"), *annotation.freqLowerEdge);
    if (annotation.freqUpperEdge)
        object.insert(QStringLiteral("core:freq_upper_edge"), *annotation.freqUpperEdge);
    if (!annotation.label.isEmpty())
        object.insert(QStringLiteral("core:label"), annotation.label);
    return object;
}

QJsonObject SigmfAnnotations::describeWav(const QString& wavFileName, QString* error, Refusal* refusal)
{
    // Both out pointers may be null. The empty object returned is the failure mark that open()
    // tests with isEmpty(); a described WAV has its three top-level keys.
    const auto failed = [&](Refusal why, const QString& reason) {
        if (error)
            *error = QStringLiteral("Cannot read file \"%1\". %2").arg(wavFileName, reason);
        if (refusal)
            *refusal = why;
        return QJsonObject();
    };
    QFile file(wavFileName);
    if (!file.open(QIODevice::ReadOnly))
        return failed(Refusal::Unreadable, file.errorString());
    WavReader wav(file);
    if (!wav.open())
        return failed(Refusal::Unreadable, wav.errorString());
    if (wav.channels() != 2)
        return failed(Refusal::Unreadable, QStringLiteral("It has %1 channels, not the two of I and Q.").arg(wav.channels()));
    // Three-byte samples end here: 8 * 3 gives the 24 in the message. The separate refusal value
    // lets a caller tell this from a file that cannot be read.
    if (wav.bytesPerSample() != 4 && wav.bytesPerSample() != 2) {
        if (error)
            *error = QStringLiteral("\"%1\" has %2-bit samples, which no SigMF type describes.")
                         .arg(wavFileName)
                         .arg(8 * wav.bytesPerSample());
        if (refusal)
            *refusal = Refusal::TwentyFourBits;
        return QJsonObject();
    }

    QJsonObject global;
    global.insert(QStringLiteral("core:datatype"), wav.bytesPerSample() == 4 ? QStringLiteral("ci32_le") : QStringLiteral("ci16_le"));
    global.insert(QStringLiteral("core:version"), QLatin1String(SigmfMeta::Version));
    global.insert(QStringLiteral("core:sample_rate"), double(wav.sampleRate()));
    global.insert(QStringLiteral("core:recorder"), SigmfMeta::recorder());
    global.insert(QStringLiteral("core:dataset"), QFileInfo(wavFileName).fileName());
    // Whatever follows the samples has to be declared, or a reader would take it for more frames.
    // With the data at offset 44, 1000 frames of 8 bytes and a file of 8100 bytes, 8100 - 44 -
    // 8000 leaves 56 trailing bytes.
    const qint64 dataBytes = wav.frames() * wav.frameBytes();
    const qint64 trailing = file.size() - wav.dataOffset() - dataBytes;
    if (trailing > 0)
        global.insert(QStringLiteral("core:trailing_bytes"), trailing);

    QJsonObject capture;
    capture.insert(QStringLiteral("core:sample_start"), 0);
    capture.insert(QStringLiteral("core:header_bytes"), wav.dataOffset());
    std::optional<qint64> centre;
    if (wav.auxi() && wav.auxi()->centreFrequency > 0)
        centre = wav.auxi()->centreFrequency;
    else
        centre = RecordingSource::centreFrequencyFromFileName(wavFileName);
    if (centre)
        capture.insert(QStringLiteral("core:frequency"), double(*centre));

    QJsonObject root;
    root.insert(QStringLiteral("global"), global);
    root.insert(QStringLiteral("captures"), QJsonArray{capture});
    root.insert(QStringLiteral("annotations"), QJsonArray());
    return root;
}

bool SigmfAnnotations::open(const QString& recording)
{
    refusal_ = Refusal::None;
    error_.clear();
    isNew_ = false;
    const QFileInfo info(recording);
    const QString name = info.fileName();
    QJsonObject root;
    if (name.endsWith(MetaEnding, Qt::CaseInsensitive) || name.endsWith(DataEnding, Qt::CaseInsensitive)) {
        // Both endings are 11 characters long, so chopping the length of one strips either:
        // "a.sigmf-data" becomes "a.sigmf-meta".
        metaFileName_ = info.dir().filePath(name.chopped(int(MetaEnding.size())) + MetaEnding);
    } else {
        metaFileName_ = info.dir().filePath(info.completeBaseName() + MetaEnding);
        Refusal refusal = Refusal::None;
        // Needed even when metadata exists already: it checks that the WAV can be read and
        // described, and a non-empty root marks the WAV case for the dataset check below. The
        // description itself is kept only when there is no metadata file yet.
        root = describeWav(recording, &error_, &refusal);
        if (root.isEmpty())
            return fail(refusal, error_);
        if (!QFileInfo::exists(metaFileName_)) {
            isNew_ = true;
            root_ = root;
            annotations_ = QJsonArray();
            return true;
        }
    }

    QFile meta(metaFileName_);
    if (!meta.open(QIODevice::ReadOnly))
        return fail(Refusal::Unreadable, QStringLiteral("Cannot read file \"%1\". %2").arg(metaFileName_, meta.errorString()));
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(meta.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject() ||
        !document.object().value(QStringLiteral("global")).isObject())
        return fail(Refusal::Unreadable, QStringLiteral("Cannot read file \"%1\". It is not SigMF metadata%2.")
                                             .arg(metaFileName_,
                                                  parseError.error != QJsonParseError::NoError
                                                      ? QStringLiteral(": ") + parseError.errorString()
                                                      : QString()));
    root_ = document.object();
    if (!root.isEmpty()) {
        // Beside a WAV: only metadata that describes this very WAV is ours to add to.
        const QString dataset =
            root_.value(QStringLiteral("global")).toObject().value(QStringLiteral("core:dataset")).toString();
        // The comparison is exact, case included. Metadata without "core:dataset" gives an empty
        // string, so the metadata of a SigMF pair with the same base name is refused here and
        // save() cannot replace it.
        if (dataset != name)
            return fail(Refusal::ForeignMeta,
                        QStringLiteral("\"%1\" is there already and describes %2, not \"%3\".")
                            .arg(metaFileName_, dataset.isEmpty() ? QStringLiteral("its own samples") : QStringLiteral("\"%1\"").arg(dataset), name));
    }
    QJsonArray loaded = root_.value(QStringLiteral("annotations")).toArray();
    std::vector<QJsonValue> sorted(loaded.begin(), loaded.end());
    // add() relies on this order to find its place. The stable sort leaves entries with equal
    // starts in the order of the file.
    std::stable_sort(sorted.begin(), sorted.end(), [](const QJsonValue& a, const QJsonValue& b) { return startOf(a) < startOf(b); });
    annotations_ = QJsonArray();
    for (const QJsonValue& value : sorted)
        annotations_.append(value);
    return true;
}

std::vector<SigmfAnnotation> SigmfAnnotations::annotations() const
{
    std::vector<SigmfAnnotation> out;
    for (const QJsonValue& value : annotations_)
        out.push_back(fromJson(value.toObject()));
    return out;
}

int SigmfAnnotations::add(const SigmfAnnotation& annotation)
{
    int at = 0;
    // With starts 0, 100, 100 and 200, a new 100 passes the first three and goes in at index 3,
    // behind its equals.
    while (at < annotations_.size() && startOf(annotations_.at(at)) <= annotation.sampleStart)
        ++at;
    annotations_.insert(at, toJson(annotation));
    return at;
}

bool SigmfAnnotations::remove(int index)
{
    if (index < 0 || index >= annotations_.size())
        return false;
    annotations_.removeAt(index);
    return true;
}

// The annotations inside root_ are still those from open(), so the current array replaces them in
// a copy and root_ stays as it was.
QJsonObject SigmfAnnotations::root() const
{
    QJsonObject root = root_;
    root.insert(QStringLiteral("annotations"), annotations_);
    return root;
}

bool SigmfAnnotations::save()
{
    PlacedFile file(metaFileName_);
    const QByteArray text = QJsonDocument(root()).toJson(QJsonDocument::Indented);
    // The order matters: commit() is reached only after the whole text was written, so a short
    // write does not replace the old file. isNew_ changes only once all three steps succeeded.
    if (!file.open() || file.write(text) != text.size() || !file.commit()) {
        error_ = file.errorText();
        return false;
    }
    isNew_ = false;
    return true;
}
