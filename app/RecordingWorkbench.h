#pragma once

#include "app/RecordingView.h"
#include "recording/RangeSpectrogram.h"
#include "recording/RecordingOutput.h"

#include "recording/Conversion.h"
#include "recording/Demodulator.h"

#include <QString>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class AudioOutput;
class SigmfAnnotations;
struct SigmfAnnotation;
class Prompts;
class QSlider;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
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
//
// A box selected in the view (or typed: start, length, centre, width) is cut out as a narrowband
// recording of its own (Conversion's cut, as `qvnlink-cli convert --freq` makes it, on a thread of
// its own) or stored as an annotation in the recording's SigMF metadata, a WAV's beside it; the
// annotations show as labelled boxes. Play demodulates the selection on the worker thread (the
// carrier at the box's centre, or at its lower edge for USB and its upper for LSB, the box's width
// as the band) and feeds an AudioOutput from a timer, a line on the picture at the time heard; a
// double click plays from that point at that frequency in the mode's own band. One play lasts two
// minutes at most.
class RecordingWorkbench : public QWidget {
    Q_OBJECT
public:
    explicit RecordingWorkbench(Prompts& prompts, QWidget* parent = nullptr);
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
    // A cut is being written.
    bool cutting() const { return cuttingThread_ != nullptr; }

    // The name a cut of the band at `frequency` gets, beside the recording, as `qvnlink-cli
    // convert --dir` names it: the recording's, with the cut's rate and centre in the recorder's
    // way ("File3_2560Spls_7084000Hz.WAV"), "_16" before a 16-bit WAV's ending, ".sigmf-meta" for
    // SigMF.
    static QString cutName(const QString& recording, double frequency, double rate, RecordingOutput::Format format);
    // The format of a cut (cutFormat); the window keeps it the same as the Recorder page's.
    RecordingOutput::Format format() const;
    void setFormat(RecordingOutput::Format format);

    // Replaces the default audio output (tests).
    void setAudioOutput(std::unique_ptr<AudioOutput> output);
    bool playing() const { return playing_; }
    // Audio made and not yet taken by the output.
    qint64 audioWaiting() const { return qint64(pending_.size() - pendingAt_); }
    void play();
    void playFrom(double sample, double hz);
    void stopPlaying();

    void cutSelection();
    void annotateSelection();
    void removeAnnotation();

    QLabel* facts = nullptr;
    QPushButton* fitButton = nullptr;
    QDoubleSpinBox* lowLevel = nullptr;
    QDoubleSpinBox* highLevel = nullptr;
    RecordingView* view = nullptr;
    // The selection: seconds, seconds, MHz (absolute), kHz.
    QDoubleSpinBox* selectionStart = nullptr;
    QDoubleSpinBox* selectionLength = nullptr;
    QDoubleSpinBox* selectionCentre = nullptr;
    QDoubleSpinBox* selectionWidth = nullptr;
    QComboBox* cutFormat = nullptr;
    QPushButton* cutButton = nullptr;
    QLineEdit* annotationLabel = nullptr;
    QPushButton* annotateButton = nullptr;
    QListWidget* annotationList = nullptr;
    QPushButton* removeAnnotationButton = nullptr;
    QComboBox* listenMode = nullptr;
    QPushButton* playButton = nullptr;
    QSlider* volume = nullptr;

signals:
    // A line for the status bar: the readout under the mouse, or what went wrong.
    void noteChanged(const QString& note);
    // A picture is shown; complete: from every transform.
    void pictureShown(bool complete);
    // Another format was chosen in cutFormat.
    void formatChosen(RecordingOutput::Format format);

private:
    void requestPicture();
    void showPicture(quint64 number, const RangeSpectrogram::View& view, const SpectrogramBuilder::Grid& grid,
                     bool complete);
    void showLevels();
    void showSelection();
    void selectionTyped();
    void loadAnnotations();
    // Says what went wrong in the status line and in a box.
    void failWith(const QString& text);
    // Whether the plan's files may be written: no clash with the input, and every existing one
    // (but `asked`, which a dialog asked about already) to be replaced by the user's word.
    bool mayWrite(const Conversion::Request& request, const Conversion::Plan& plan, const QString& asked = QString());
    // Adds the annotation to the recording's metadata and saves it; false when that failed (said).
    bool storeAnnotation(SigmfAnnotations& annotations, const SigmfAnnotation& annotation);
    // A 24-bit WAV, which no SigMF type describes: offers a 16-bit copy beside it, made on a
    // thread, annotated and then shown instead.
    void annotateThroughCopy(const QString& reason, const SigmfAnnotation& annotation);
    // Runs the conversion on a thread of its own (cuttingThread_) and hands its result to `done`
    // on the window's thread.
    void runConversion(const Conversion::Request& request, const Conversion::Plan& plan,
                       std::function<void(const Conversion::Result&)> done);
    void startPlaying(Demodulator::Mode mode, double carrier, double bandwidth, qint64 first, qint64 end);
    void takeAudio(quint64 number, std::vector<float> audio, bool last, const QString& error);
    void feedAudio();
    // Asks the worker for the next piece of the play's audio when little waits to be heard.
    void askForAudio();
    // Runs work on the worker thread.
    template <typename Work>
    void onWorker(Work&& work);

    Prompts& prompts_;
    QThread thread_;
    QThread* cuttingThread_ = nullptr;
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
    double centre_ = 0;
    std::unique_ptr<AudioOutput> audio_;
    QTimer feed_;
    bool playing_ = false;
    bool producing_ = false;
    quint64 plays_ = 0;
    std::shared_ptr<std::atomic<quint64>> playWanted_;
    bool pieceAsked_ = false;
    std::function<void(quint64 play)> playPiece_;
    std::vector<float> pending_;   // audio to hear, normalised
    size_t pendingAt_ = 0;         // what of it went to the output
    qint64 pendingDropped_ = 0;    // what went to the output and was dropped since the play began
    float peak_ = 0;
    qint64 playFirst_ = 0;
    RangeSpectrogram::View shownView_;
    bool shownComplete_ = false;
};
