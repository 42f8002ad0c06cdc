#pragma once

#include "recording/SigmfAnnotation.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <vector>

// The annotations of a recording, kept in its SigMF metadata file. For a SigMF pair that is its
// ".sigmf-meta"; for a WAV or RF64 file the ".sigmf-meta" of the same name beside it, which
// describes the WAV where it is as a dataset of another name ("core:dataset", the header before the
// samples as "core:header_bytes", chunks after them as "core:trailing_bytes"), so the samples are
// never copied. Such a file is made on the first annotation; a file of that name that describes
// something else is left alone.
//
// Everything of the metadata but the annotations stays as it was, unknown keys included. The
// annotations are kept in the order of their starts, as SigMF requires, equal starts in the order
// they were added; save() writes the file through PlacedFile.
class SigmfAnnotations {
public:
    enum class Refusal {
        None,
        Unreadable,          // the recording or its metadata cannot be read
        TwentyFourBits,      // a WAV with 24-bit samples: no SigMF type describes them
        ForeignMeta,         // a ".sigmf-meta" beside the WAV describes another dataset
    };

    // REC: a ".sigmf-meta" or ".sigmf-data", or a WAV (RIFF or RF64).
    bool open(const QString& recording);
    Refusal refusal() const { return refusal_; }
    QString errorString() const { return error_; }

    const QString& metaFileName() const { return metaFileName_; }
    // Whether the metadata file is still to be made (a WAV annotated for the first time).
    bool isNew() const { return isNew_; }

    std::vector<SigmfAnnotation> annotations() const;
    // Inserts after every annotation that starts at or before it; its index.
    int add(const SigmfAnnotation& annotation);
    // Index as annotations() gives them; false when there is none.
    bool remove(int index);

    // The metadata as it would be written.
    QJsonObject root() const;
    // Writes the metadata file; false with errorString() when that failed (the old file stays).
    bool save();

    // The metadata of a WAV described where it is: datatype by its sample width, rate, centre
    // (none when unknown), header and trailer, no annotations. Empty with error for 24 bits.
    static QJsonObject describeWav(const QString& wavFileName, QString* error = nullptr, Refusal* refusal = nullptr);

    static SigmfAnnotation fromJson(const QJsonObject& object);
    static QJsonObject toJson(const SigmfAnnotation& annotation);

private:
    bool fail(Refusal refusal, const QString& reason);
    bool openWav(const QString& wav);

    QString metaFileName_;
    QString error_;
    Refusal refusal_ = Refusal::None;
    bool isNew_ = false;
    QJsonObject root_;
    QJsonArray annotations_;   // sorted by start, every key kept
};
