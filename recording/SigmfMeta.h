#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The metadata file of a SigMF recording ("NAME.sigmf-meta"): one global object, one capture at
// sample 0 and no annotations. The device does not say when a recording was made, so no
// "core:datetime" is written.
struct SigmfMeta {
    // The oldest 1.2 release with every field written here, so every reader of 1.2 takes it.
    static constexpr char Version[] = "1.2.0";

    QString dataType = QStringLiteral("ci32_le");   // or "ci16_le"
    double sampleRate = 0;                  // I/Q pairs per second
    std::optional<double> centreFrequency;  // Hz; the capture names none when unknown
    QString hardware;                       // "core:hw"
    QString description;                    // "core:description"
    QString sha512;                         // of the dataset file

    // "qvnlink" and the program's version.
    static QString recorder();

    // The file's text, indented.
    QByteArray toJson() const;
};
