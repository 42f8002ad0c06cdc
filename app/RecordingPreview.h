#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class QThread;

// The spectrogram preview of a local recording (WAV, raw ".HEX" with its rate in the name, or
// SigMF) and its facts. The file is read and summarised on a thread of its own, since a long
// recording takes seconds; the picture is drawn on the window's thread once the summary is there.
// Starting another preview abandons the one under way; its results are never shown.
class RecordingPreview : public QObject {
    Q_OBJECT
public:
    struct Facts {
        quint32 sampleRate = 0;
        int bitsPerSample = 0;
        qint64 frames = 0;
        bool framesExact = true;   // raw data: estimated until the whole file is read
        std::optional<qint64> centreHz;
        qint64 fileBytes = 0;      // SigMF: the data file's size
    };

    explicit RecordingPreview(QObject* parent = nullptr);
    // Abandons the computation under way and waits for its thread.
    ~RecordingPreview() override;

    // A name whose ending says it may be a recording (any case): ".wav", ".hex", ".sigmf-meta",
    // ".sigmf-data".
    static bool mayBeRecording(const QString& fileName);
    // "81 920 samples/s, 32-bit I/Q, 12.5 s, 14.074 MHz, 3.9 MB"
    static QString factsLine(const Facts& facts);
    // "12.5 s"; below a second in milliseconds: "44 ms", "3.5 ms".
    static QString durationInWords(double seconds);

    // Previews the file in a picture of about `size` pixels, axes included.
    void start(const QString& fileName, const QSize& size);
    // Nothing is previewed any more.
    void cancel();
    const QString& fileName() const { return fileName_; }
    bool computing() const { return computing_; }

signals:
    // The file is open: what its header or name says.
    void opened(const QString& fileName, const RecordingPreview::Facts& facts);
    // The whole file is summarised; the facts now hold the frames counted.
    void ready(const QString& fileName, const QImage& picture, const RecordingPreview::Facts& facts);
    // Not readable as a recording: the file and the reason.
    void failed(const QString& fileName, const QString& reason);

private:
    void forget(QThread* thread);

    QString fileName_;
    bool computing_ = false;
    quint64 generation_ = 0;
    std::shared_ptr<std::atomic<bool>> abandon_;
    std::vector<QThread*> threads_;
};

Q_DECLARE_METATYPE(RecordingPreview::Facts)
