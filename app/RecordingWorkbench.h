#pragma once

#include "app/RecordingView.h"
#include "recording/RangeSpectrogram.h"

#include <QString>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <memory>

class QDoubleSpinBox;
class QLabel;
class QPushButton;
class RecordingSamples;

// The "Recording" page: one recording on the PC (WAV, RF64, raw ".HEX" or SigMF) examined as a
// whole. Its facts on top, its spectrogram below as large as the page allows, zoomed and panned in
// the view; the colour range in two boxes, starting from the recording's robust range.
//
// The file is opened and every picture computed on the page's own worker thread, which alone
// touches the recording; each request carries a number, and a newer request makes the older give
// up between rows. A picture comes twice: a quick one from a few transforms per row, then one from
// every transform, so a long recording shows at once and then sharpens.
class RecordingWorkbench : public QWidget {
    Q_OBJECT
public:
    explicit RecordingWorkbench(QWidget* parent = nullptr);
    // Abandons the work under way and waits for the worker.
    ~RecordingWorkbench() override;

    void openRecording(const QString& fileName);
    const QString& fileName() const { return fileName_; }
    // "81 920 samples/s, 32-bit I/Q, 12.5 s, 14.074 MHz, 3.9 MB, WAV"
    QString factsText() const;
    // A picture of the window in view is being computed.
    bool computing() const { return computing_; }
    // The window of the picture shown last, and whether it was the one from every transform.
    const RangeSpectrogram::View& shownView() const { return shownView_; }
    bool shownComplete() const { return shownComplete_; }

    QLabel* facts = nullptr;
    QPushButton* fitButton = nullptr;
    QDoubleSpinBox* lowLevel = nullptr;
    QDoubleSpinBox* highLevel = nullptr;
    RecordingView* view = nullptr;

signals:
    // A line for the status bar: the readout under the mouse, or what went wrong.
    void noteChanged(const QString& note);
    // A picture is shown; complete: from every transform.
    void pictureShown(bool complete);

private:
    void requestPicture();
    void showPicture(quint64 number, const RangeSpectrogram::View& view, const SpectrogramBuilder::Grid& grid,
                     bool complete);
    void showLevels();
    // Runs work on the worker thread.
    template <typename Work>
    void onWorker(Work&& work);

    QThread thread_;
    QObject* worker_ = nullptr;
    std::shared_ptr<RecordingSamples> source_;   // the worker's alone
    std::shared_ptr<std::atomic<quint64>> wanted_;
    quint64 requests_ = 0;
    QString fileName_;
    bool opened_ = false;
    bool computing_ = false;
    bool levelsChosen_ = false;
    qint64 count_ = 0;
    double rate_ = 0;
    RangeSpectrogram::View shownView_;
    bool shownComplete_ = false;
};
