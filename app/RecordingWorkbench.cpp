/*
 * Builds the page around a RecordingView and does the slow work behind it. Opening, pictures and
 * pieces of audio run one after another on a single worker thread, while a cut or a converted copy
 * gets a thread of its own. Each worker job carries a number; the atomics wanted_ and playWanted_
 * hold the current one, so an outdated job gives up early, and its result is checked again on the
 * page's thread before it touches a member. openRecording must have succeeded, which opened_
 * records, before pictures, selections, cuts or playing do anything.
 */
#include "app/RecordingWorkbench.h"

#include "app/QtAudioOutput.h"
#include "app/RecordingPreview.h"
#include "link/Prompts.h"
#include "recording/Conversion.h"
#include "recording/RecordingSamples.h"
#include "recording/SigmfAnnotations.h"
#include "recording/SpectrogramImage.h"

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Audio is made in pieces of a second, a piece at a time while less than AudioAhead samples wait
// to be heard, so a play of any length keeps a few seconds in memory and the worker free for the
// pictures between pieces; fed every 20 ms; normalised to this peak.
constexpr int AudioPiece = 48000;
// That is 192000 samples. The check comes before a piece is asked for, so at most 191999 + 48000 =
// 239999 wait at once.
constexpr qint64 AudioAhead = 4 * AudioPiece;
constexpr int FeedMs = 20;
constexpr float AudioPeak = 0.7f;

// The quick picture's transforms per row: enough to show every steady signal.
constexpr int QuickFramesPerRow = 2;

// The kind settles the name except for WAV, where the first four bytes tell RF64 from the plain
// form. A file that cannot be opened here is called WAV.
QString formatName(const QString& fileName, RecordingSource::Kind kind)
{
    switch (kind) {
    case RecordingSource::Kind::Hex:
        return QStringLiteral("raw .HEX");
    case RecordingSource::Kind::Sigmf:
        return QStringLiteral("SigMF");
    case RecordingSource::Kind::Wav:
        break;
    }
    QFile file(fileName);
    if (file.open(QIODevice::ReadOnly) && file.read(4) == "RF64")
        return QStringLiteral("RF64");
    return QStringLiteral("WAV");
}

// A SigMF recording keeps its samples in a second file, so that one is measured: "a.sigmf-meta"
// loses its last four letters and becomes "a.sigmf-data".
qint64 storedBytes(const QString& fileName)
{
    if (fileName.endsWith(QLatin1String(".sigmf-meta"), Qt::CaseInsensitive))
        return QFileInfo(fileName.chopped(4) + QStringLiteral("data")).size();
    return QFileInfo(fileName).size();
}

}  // namespace

// The two counters are shared pointers because queued jobs hold copies and read them from the
// worker thread.
RecordingWorkbench::RecordingWorkbench(Prompts& prompts, QWidget* parent)
    : QWidget(parent), prompts_(prompts), wanted_(std::make_shared<std::atomic<quint64>>(0)),
      playWanted_(std::make_shared<std::atomic<quint64>>(0))
{
    setObjectName(QStringLiteral("RecordingWorkbench"));
    facts = new QLabel(QStringLiteral("File > Open Recording... shows a recording here."), this);
    facts->setObjectName(QStringLiteral("workbenchFacts"));
    facts->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fitButton = new QPushButton(QStringLiteral("Fit"), this);
    fitButton->setObjectName(QStringLiteral("workbenchFit"));
    fitButton->setToolTip(QStringLiteral("The whole recording (Home)"));
    const auto levelBox = [this](const char* name) {
        auto* box = new QDoubleSpinBox(this);
        box->setObjectName(QLatin1String(name));
        box->setRange(-200, 50);
        box->setDecimals(1);
        box->setSuffix(QStringLiteral(" dBFS"));
        return box;
    };
    lowLevel = levelBox("workbenchLowLevel");
    highLevel = levelBox("workbenchHighLevel");
    view = new RecordingView(this);
    view->setObjectName(QStringLiteral("workbenchView"));
    view->setToolTip(QStringLiteral("Wheel: zoom (Ctrl: frequency, Shift: time); drag: move; Shift+drag: select"));

    const auto selectionBox = [this](const char* name, const QString& suffix, int decimals) {
        auto* box = new QDoubleSpinBox(this);
        box->setObjectName(QLatin1String(name));
        box->setSuffix(suffix);
        box->setDecimals(decimals);
        // Nothing but zero fits until openRecording sets the ranges from the recording.
        box->setRange(0, 0);
        return box;
    };
    selectionStart = selectionBox("selectionStart", QStringLiteral(" s"), 4);
    selectionLength = selectionBox("selectionLength", QStringLiteral(" s"), 4);
    selectionCentre = selectionBox("selectionCentre", QStringLiteral(" MHz"), 6);
    selectionWidth = selectionBox("selectionWidth", QStringLiteral(" kHz"), 3);
    cutFormat = new QComboBox(this);
    cutFormat->setObjectName(QStringLiteral("cutFormat"));
    // The format travels as the item's data, which format() and setFormat read, so the order and
    // the wording of the entries may change freely.
    cutFormat->addItem(QStringLiteral("WAV"), int(RecordingOutput::Format::Wav));
    cutFormat->addItem(QStringLiteral("WAV 16"), int(RecordingOutput::Format::Wav16));
    cutFormat->addItem(QStringLiteral("SigMF"), int(RecordingOutput::Format::Sigmf));
    cutFormat->addItem(QStringLiteral("SigMF 16"), int(RecordingOutput::Format::Sigmf16));
    cutFormat->setToolTip(QStringLiteral("The format of a cut; the Recorder page converts to the same"));
    cutButton = new QPushButton(QStringLiteral("Cut..."), this);
    cutButton->setObjectName(QStringLiteral("cutButton"));
    cutButton->setToolTip(QStringLiteral("Save the selected band and time as a recording of its own"));
    annotationLabel = new QLineEdit(this);
    annotationLabel->setObjectName(QStringLiteral("annotationLabel"));
    annotationLabel->setPlaceholderText(QStringLiteral("Label"));
    annotateButton = new QPushButton(QStringLiteral("Annotate"), this);
    annotateButton->setObjectName(QStringLiteral("annotateButton"));
    annotationList = new QListWidget(this);
    annotationList->setObjectName(QStringLiteral("annotationList"));
    annotationList->setMaximumWidth(260);
    removeAnnotationButton = new QPushButton(QStringLiteral("Remove"), this);
    removeAnnotationButton->setObjectName(QStringLiteral("removeAnnotation"));

    auto* top = new QHBoxLayout;
    top->addWidget(facts, 1);
    top->addWidget(new QLabel(QStringLiteral("Colours"), this));
    top->addWidget(lowLevel);
    top->addWidget(new QLabel(QStringLiteral("to"), this));
    top->addWidget(highLevel);
    top->addWidget(fitButton);
    listenMode = new QComboBox(this);
    listenMode->setObjectName(QStringLiteral("listenMode"));
    for (const auto mode : {Demodulator::Mode::Am, Demodulator::Mode::Usb, Demodulator::Mode::Lsb,
                            Demodulator::Mode::Cw, Demodulator::Mode::Fm})
        listenMode->addItem(Demodulator::modeName(mode).toUpper(), int(mode));
    playButton = new QPushButton(QStringLiteral("Play"), this);
    playButton->setObjectName(QStringLiteral("playButton"));
    playButton->setToolTip(QStringLiteral("Listen to the selection; a double click on the picture plays from there"));
    volume = new QSlider(Qt::Horizontal, this);
    volume->setObjectName(QStringLiteral("volume"));
    volume->setRange(0, 100);
    volume->setValue(80);
    volume->setMaximumWidth(90);
    volume->setToolTip(QStringLiteral("Volume"));
    // The timer only gets its interval here; startPlaying starts it and stopPlaying stops it.
    feed_.setInterval(FeedMs);
    connect(&feed_, &QTimer::timeout, this, &RecordingWorkbench::feedAudio);

    auto* selectionRow = new QHBoxLayout;
    selectionRow->addWidget(new QLabel(QStringLiteral("Selection from"), this));
    selectionRow->addWidget(selectionStart);
    selectionRow->addWidget(new QLabel(QStringLiteral("for"), this));
    selectionRow->addWidget(selectionLength);
    selectionRow->addWidget(new QLabel(QStringLiteral("at"), this));
    selectionRow->addWidget(selectionCentre);
    selectionRow->addWidget(new QLabel(QStringLiteral("width"), this));
    selectionRow->addWidget(selectionWidth);
    selectionRow->addStretch(1);
    selectionRow->addWidget(listenMode);
    selectionRow->addWidget(playButton);
    selectionRow->addWidget(volume);
    selectionRow->addWidget(cutFormat);
    selectionRow->addWidget(cutButton);
    auto* side = new QVBoxLayout;
    side->addWidget(new QLabel(QStringLiteral("Annotations"), this));
    side->addWidget(annotationList, 1);
    side->addWidget(annotationLabel);
    auto* sideButtons = new QHBoxLayout;
    sideButtons->addWidget(annotateButton);
    sideButtons->addWidget(removeAnnotationButton);
    side->addLayout(sideButtons);
    auto* middle = new QHBoxLayout;
    middle->addWidget(view, 1);
    middle->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top);
    layout->addLayout(middle, 1);
    layout->addLayout(selectionRow);

    connect(fitButton, &QPushButton::clicked, view, &RecordingView::fit);
    connect(view, &RecordingView::windowChanged, this, &RecordingWorkbench::requestPicture);
    connect(view, &RecordingView::cursorRead, this, &RecordingWorkbench::noteChanged);
    // The view and the boxes update each other: typing sets the view's selection, and the view's
    // signal writes the boxes. showSelection blocks the boxes' signals, which breaks the circle.
    connect(view, &RecordingView::selectionChanged, this, &RecordingWorkbench::showSelection);
    for (QDoubleSpinBox* box : {selectionStart, selectionLength, selectionCentre, selectionWidth})
        connect(box, &QDoubleSpinBox::valueChanged, this, &RecordingWorkbench::selectionTyped);
    connect(cutButton, &QPushButton::clicked, this, &RecordingWorkbench::cutSelection);
    connect(cutFormat, &QComboBox::currentIndexChanged, this, [this] { emit formatChosen(format()); });
    connect(playButton, &QPushButton::clicked, this, [this] {
        if (playing_)
            stopPlaying();
        else
            play();
    });
    connect(view, &RecordingView::pointPicked, this, &RecordingWorkbench::playFrom);
    connect(volume, &QSlider::valueChanged, this, [this](int value) {
        if (audio_)
            audio_->setVolume(value / 100.0);
    });
    connect(annotateButton, &QPushButton::clicked, this, &RecordingWorkbench::annotateSelection);
    connect(annotationLabel, &QLineEdit::returnPressed, this, &RecordingWorkbench::annotateSelection);
    connect(removeAnnotationButton, &QPushButton::clicked, this, &RecordingWorkbench::removeAnnotation);
    // A level changed by the user ends the automatic levels until the next recording is opened.
    // showPicture writes the same boxes with signals blocked, so its own values do not count as a
    // choice.
    for (QDoubleSpinBox* box : {lowLevel, highLevel}) {
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] {
            levelsChosen_ = true;
            showLevels();
        });
    }

    // Created without a parent, as Qt refuses to move an object that has one to another thread. It
    // serves as the address to which jobs for that thread are posted.
    worker_ = new QObject;
    worker_->moveToThread(&thread_);
    thread_.start(QThread::LowPriority);
}

// The threads end before the members go, because their jobs use this object. Order matters: the
// numbers are made stale, each thread is waited for, and what belongs to it is deleted after that.
RecordingWorkbench::~RecordingWorkbench()
{
    // A number no play has reached, so pieces still queued return at their first check.
    playWanted_->store(~quint64(0));
    if (audio_)
        audio_->stop();
    if (cuttingThread_) {
        // A cut runs to its end: its files are then complete or not there at all.
        disconnect(cuttingThread_, nullptr, this, nullptr);
        // With the connection gone, the finished handler no longer deletes the thread, so it is
        // deleted here after the wait.
        cuttingThread_->wait();
        delete cuttingThread_;
    }
    // Makes a picture under way outdated, so that the wait below need not last until it is
    // complete.
    wanted_->store(~quint64(0));
    thread_.quit();
    thread_.wait();
    delete worker_;
}

// Queued, so the caller does not wait and jobs run in the order they were posted. requestPicture
// relies on that for its quick picture, and the audio pieces for their sequence.
template <typename Work>
void RecordingWorkbench::onWorker(Work&& work)
{
    QMetaObject::invokeMethod(worker_, std::forward<Work>(work), Qt::QueuedConnection);
}

QString RecordingWorkbench::factsText() const
{
    return facts->text();
}

// Opens the file on the worker and fills the page when the answer comes back. Until then opened_
// is false, which makes requestPicture return early, so a resize in between cannot take over the
// request number.
void RecordingWorkbench::openRecording(const QString& fileName)
{
    stopPlaying();
    const quint64 number = ++requests_;
    // Outdates the pictures of the former recording and an earlier open that has not finished.
    wanted_->store(number);
    fileName_ = fileName;
    opened_ = false;
    levelsChosen_ = false;
    computing_ = true;
    facts->setText(QStringLiteral("Opening %1 ...").arg(QFileInfo(fileName).fileName()));
    // A new object for each open. Jobs for the former recording hold their own pointer to the old
    // one, which lives until the last of them is done.
    auto source = std::make_shared<RecordingSamples>();
    source_ = source;
    QPointer<RecordingWorkbench> self(this);
    onWorker([this, self, source, fileName, number, wanted = wanted_] {
        const bool ok = source->open(fileName);
        if (wanted->load() != number)
            return;
        RecordingPreview::Facts found;
        QString format;
        if (ok) {
            found.sampleRate = quint32(std::lround(source->rate()));
            found.bitsPerSample = 8 * source->bytesPerSample();
            found.frames = source->count();
            if (source->hasCentre())
                found.centreHz = qint64(std::llround(source->centre()));
            found.fileBytes = storedBytes(fileName);
            format = formatName(fileName, source->kind());
        }
        // The values are copied out here on the worker, so the handler below does not touch the
        // source from the page's thread.
        const QString reason = source->errorString();
        const qint64 count = source->count();
        const double rate = source->rate();
        const double centre = source->centre();
        QMetaObject::invokeMethod(
            this,
            [=] {
                // Checked again, since another recording may have been asked for after the
                // worker's check and before this runs.
                if (!self || requests_ != number)
                    return;
                if (!ok || count <= 0) {
                    computing_ = false;
                    const QString why = ok ? QStringLiteral("\"%1\" holds no samples.").arg(QFileInfo(fileName).fileName())
                                           : reason;
                    facts->setText(why);
                    emit noteChanged(why);
                    return;
                }
                opened_ = true;
                count_ = count;
                rate_ = rate;
                centre_ = centre;
                const double seconds = double(count) / rate;
                // Setting a range can change the value and so emit valueChanged. With opened_
                // already true, selectionTyped would then build a selection from half-updated
                // boxes, so the signals are blocked.
                for (QDoubleSpinBox* box : {selectionStart, selectionLength}) {
                    const QSignalBlocker blocker(box);
                    box->setRange(0, seconds);
                }
                {
                    const QSignalBlocker blocker(selectionCentre);
                    // Absolute and in MHz: a centre of 7.1 MHz and a rate of 192000 allow 7.004 to
                    // 7.196.
                    selectionCentre->setRange((centre - rate / 2) / 1e6, (centre + rate / 2) / 1e6);
                }
                {
                    const QSignalBlocker blocker(selectionWidth);
                    selectionWidth->setRange(0, rate / 1e3);
                }
                facts->setText(RecordingPreview::factsLine(found) + QStringLiteral(", ") + format);
                facts->setToolTip(fileName);
                // count_, rate_ and centre_ are set before this call, because it clears the
                // selection, and that signal brings showSelection, which reads the rate and the
                // centre.
                view->setRecording(count, rate, centre);
                loadAnnotations();
                // Asked for outright, since the view stays silent when the new recording has the
                // same window as the last. If it did signal, the earlier request is simply
                // outdated by this one.
                requestPicture();
            },
            Qt::QueuedConnection);
    });
}

// Posts up to two jobs for the view's window, a quick picture and the complete one, under one
// number. A later call outdates both, so fast zooming does not leave a queue of pictures to work
// through.
void RecordingWorkbench::requestPicture()
{
    if (!opened_)
        return;
    const RecordingView::Window& w = view->window();
    const QRect plot = view->plotRect();
    RangeSpectrogram::View wanted;
    wanted.start = qint64(std::floor(w.start));
    // Rounded outwards to whole samples: a window from 10.4 to 20.2 becomes start 10 and count 11.
    // The picture may thus reach slightly beyond the window, and setGrid is told its true extent.
    wanted.count = std::max<qint64>(1, qint64(std::ceil(w.end)) - wanted.start);
    wanted.lowHz = w.lowHz;
    wanted.highHz = w.highHz;
    wanted.columns = plot.width();
    wanted.rows = plot.height();

    const quint64 number = ++requests_;
    wanted_->store(number);
    computing_ = true;
    QPointer<RecordingWorkbench> self(this);
    // A window with few transforms a row has nothing to gain from a quick picture first.
    const qint64 perRow = wanted.count / (qint64(wanted.rows) * RangeSpectrogram::fftSizeFor(wanted, rate_));
    // The quick job is posted first, so the worker reaches it first.
    for (const bool complete : {false, true}) {
        if (!complete && perRow <= 2 * QuickFramesPerRow)
            continue;
        onWorker([this, self, source = source_, wanted, number, complete, counter = wanted_] {
            // Drops a job that was overtaken while it waited in the queue.
            if (counter->load() != number)
                return;
            QString error;
            // The callback tells the computation that a newer request has come, so it can end
            // early.
            auto grid = RangeSpectrogram::compute(
                *source, wanted, complete ? 0 : QuickFramesPerRow, [&] { return counter->load() != number; }, &error);
            // No grid after being overtaken is a cancellation and is dropped in silence. No grid
            // while still current is a failure and goes on to be reported.
            if (!grid && counter->load() != number)
                return;
            QMetaObject::invokeMethod(
                this,
                [=, grid = std::move(grid)] {
                    if (!self || requests_ != number)
                        return;
                    if (!grid) {
                        computing_ = false;
                        emit noteChanged(error);
                        return;
                    }
                    showPicture(number, wanted, *grid, complete);
                },
                Qt::QueuedConnection);
        });
    }
}

// Runs once or twice per request; computing_ stays true after a quick picture, until the complete
// one arrives.
void RecordingWorkbench::showPicture(quint64, const RangeSpectrogram::View& shown, const SpectrogramBuilder::Grid& grid,
                                     bool complete)
{
    if (complete)
        computing_ = false;
    // The automatic levels are taken from pictures that cover the whole time of the recording. A
    // zoomed picture keeps them, so that a colour means the same level before and after a zoom.
    if (!levelsChosen_ && shown.start == 0 && shown.count == count_) {
        const auto [low, high] = SpectrogramImage::levels(grid);
        // Without the blockers these writes would count as the user's choice and set
        // levelsChosen_, and the complete picture could no longer correct the levels of the quick
        // one.
        const QSignalBlocker lowBlocker(lowLevel);
        const QSignalBlocker highBlocker(highLevel);
        lowLevel->setValue(double(low));
        highLevel->setValue(double(high));
    }
    // The levels are read back from the boxes, so the colours match the rounded numbers on show.
    // The extent is the one computed, not the view's present window, which may have moved on.
    view->setGrid(grid, {double(shown.start), double(shown.start + shown.count), shown.lowHz, shown.highHz},
                  float(lowLevel->value()), float(highLevel->value()));
    shownView_ = shown;
    shownComplete_ = complete;
    emit pictureShown(complete);
}

void RecordingWorkbench::showLevels()
{
    view->setLevels(float(lowLevel->value()), float(highLevel->value()));
}

// Writes the view's selection into the four boxes. No selection shows as zeros, with the
// recording's centre as the frequency.
void RecordingWorkbench::showSelection()
{
    const std::optional<RecordingView::Window>& selection = view->selection();
    const RecordingView::Window none;
    const RecordingView::Window& w = selection ? *selection : none;
    // Avoids dividing by zero before a recording is open.
    const double rate = rate_ > 0 ? rate_ : 1;
    const std::pair<QDoubleSpinBox*, double> values[] = {
        {selectionStart, w.start / rate},
        {selectionLength, (w.end - w.start) / rate},
        {selectionCentre, (centre_ + (w.lowHz + w.highHz) / 2) / 1e6},
        {selectionWidth, (w.highHz - w.lowHz) / 1e3},
    };
    for (const auto& [box, value] : values) {
        // Without this, setValue would call selectionTyped and replace the exact selection by the
        // rounded one: four decimals of a second are steps of 0.1 ms, or 19.2 samples at 192000
        // samples/s.
        const QSignalBlocker blocker(box);
        box->setValue(value);
    }
}

// The inverse of showSelection. With the centre at 7.1 MHz, 7.11 MHz and 3 kHz typed give a middle
// of 10000 Hz and a band from 8500 to 11500. The view clamps the result, and its signal writes the
// clamped values back into the boxes.
void RecordingWorkbench::selectionTyped()
{
    if (!opened_)
        return;
    RecordingView::Window w;
    w.start = selectionStart->value() * rate_;
    w.end = w.start + selectionLength->value() * rate_;
    const double middle = selectionCentre->value() * 1e6 - centre_;
    w.lowHz = middle - selectionWidth->value() * 1e3 / 2;
    w.highHz = middle + selectionWidth->value() * 1e3 / 2;
    view->setSelection(w);
}

QString RecordingWorkbench::cutName(const QString& recording, double frequency, double rate,
                                    RecordingOutput::Format format)
{
    return Conversion::targetInFolder(QFileInfo(recording).path(), recording, std::llround(rate),
                                      std::llround(frequency), format);
}

RecordingOutput::Format RecordingWorkbench::format() const
{
    return RecordingOutput::Format(cutFormat->currentData().toInt());
}

// A format the list does not hold leaves the choice as it is. A change emits formatChosen through
// the box's own signal.
void RecordingWorkbench::setFormat(RecordingOutput::Format format)
{
    const int index = cutFormat->findData(int(format));
    if (index >= 0)
        cutFormat->setCurrentIndex(index);
}

void RecordingWorkbench::failWith(const QString& text)
{
    emit noteChanged(text);
    prompts_.error(text);
}

// Says whether the plan's files may be written. A clash is reported and refuses at once; then each
// file that already exists needs a yes, except the one in asked, which the save dialog has dealt
// with. The first no ends it.
bool RecordingWorkbench::mayWrite(const Conversion::Request& request, const Conversion::Plan& plan,
                                  const QString& asked)
{
    const QStringList clashes = Conversion::clashes(request, {plan});
    if (!clashes.isEmpty()) {
        failWith(clashes.first());
        return false;
    }
    for (const QString& name : plan.files) {
        if (name != asked && QFileInfo::exists(name)
            && !prompts_.ask(QStringLiteral("\"%1\" already exists. Replace it?").arg(QFileInfo(name).fileName()),
                             Prompts::Icon::Warning))
            return false;
    }
    return true;
}

// Plans twice: first to find a name to propose in the recording's folder, then with the name the
// user chose. The conversion itself runs on its own thread, and the page stays usable.
void RecordingWorkbench::cutSelection()
{
    // A click with Shift held leaves a selection without width or length, which is turned away
    // here like no selection.
    if (!opened_ || !view->selection() || view->selection()->highHz <= view->selection()->lowHz
        || view->selection()->end <= view->selection()->start) {
        emit noteChanged(QStringLiteral("Select a signal first: drag a box over it with Shift held."));
        return;
    }
    // One conversion at a time: this guard is shared with annotateThroughCopy, which uses the same
    // thread pointer.
    if (cuttingThread_)
        return;
    // A copy, so the cut matches what was selected at the press of the button, whatever happens
    // while the dialog is open.
    const RecordingView::Window s = *view->selection();
    // The cut `qvnlink-cli convert --freq --bandwidth --from --to` makes, under the name it gives.
    Conversion::Request request;
    request.inputs = {fileName_};
    request.folder = QFileInfo(fileName_).path();
    request.format = format();
    request.commandWords = false;
    // The request wants absolute frequencies, and the selection counts from the recording's
    // centre.
    request.frequency = centre_ + (s.lowHz + s.highHz) / 2;
    request.bandwidth = s.highHz - s.lowHz;
    // Rounded outwards to whole samples and then given in seconds: a start of 1000.6 becomes
    // sample 1000. The end is capped at the count, so rounding up cannot pass the recording's end.
    request.from = std::floor(s.start) / rate_;
    request.to = double(std::min(count_, qint64(std::ceil(s.end)))) / rate_;
    const Conversion::Plan proposal = Conversion::plan(request, fileName_);
    if (proposal.fault != Conversion::Fault::None) {
        failWith(proposal.faultText);
        return;
    }
    const bool sigmf = RecordingOutput::isSigmf(request.format);
    const Prompts::FileDialog dialog{
        sigmf ? QStringLiteral("*.sigmf-meta") : QStringLiteral("*.WAV"),
        sigmf ? QStringLiteral("SigMF *.sigmf-meta|*.sigmf-meta") : QStringLiteral("WAV *.WAV|*.WAV;*.wav"),
        QFileInfo(proposal.target).fileName(), QFileInfo(proposal.target).path()};
    const std::optional<QString> target = prompts_.saveFile(dialog);
    if (!target)
        return;
    // The chosen name takes the place of the folder, and the plan is made again because the files
    // to write follow from it.
    request.folder.clear();
    request.output = *target;
    const Conversion::Plan plan = Conversion::plan(request, fileName_);
    // The dialog asked about the file it names; a SigMF pair has a second one.
    if (!mayWrite(request, plan, *target))
        return;

    // Enabled again first thing in the callback, so both a success and a failure give the button
    // back.
    cutButton->setEnabled(false);
    emit noteChanged(QStringLiteral("Cutting %1 ...").arg(QFileInfo(*target).fileName()));
    runConversion(request, plan, [this](const Conversion::Result& result) {
        cutButton->setEnabled(true);
        if (!result.written) {
            failWith(result.error);
            return;
        }
        emit noteChanged(QStringLiteral("Saved \"%1\": %2 samples/s at %3 MHz.")
                             .arg(QFileInfo(result.mainName).fileName())
                             .arg(result.rate)
                             .arg(double(result.centre.value_or(0)) / 1e6, 0, 'f', 6));
    });
}

// Runs the conversion on a new thread and then calls done on the page's thread. Callers check
// cuttingThread_ first, as a second call would overwrite the pointer the destructor waits on.
void RecordingWorkbench::runConversion(const Conversion::Request& request, const Conversion::Plan& plan,
                                       std::function<void(const Conversion::Result&)> done)
{
    // Shared by the thread, which writes it, and the finished handler, which reads it after the
    // thread has ended, so no lock is needed.
    auto result = std::make_shared<Conversion::Result>();
    QThread* thread = QThread::create([=] { *result = Conversion::run(request, plan); });
    cuttingThread_ = thread;
    // Naming this as the receiver brings the handler to the page's thread and lets the destructor
    // disconnect it.
    connect(thread, &QThread::finished, this, [this, thread, result, done = std::move(done)] {
        // Cleared before done runs, so the callback already finds the page free for another
        // conversion.
        cuttingThread_ = nullptr;
        thread->deleteLater();
        done(*result);
    });
    thread->start(QThread::LowPriority);
}

// Reads the annotations afresh from the file and rebuilds the list and the boxes together. Also
// settles which of the two buttons can be used, so it runs after each open and each stored or
// removed annotation.
void RecordingWorkbench::loadAnnotations()
{
    annotationList->clear();
    std::vector<RecordingView::Box> boxes;
    SigmfAnnotations annotations;
    const bool readable = opened_ && annotations.open(fileName_);
    // A 24-bit WAV is annotated through a 16-bit copy, offered when Annotate is pressed.
    const bool throughCopy = opened_ && !readable && annotations.refusal() == SigmfAnnotations::Refusal::TwentyFourBits;
    annotateButton->setEnabled(readable || throughCopy);
    // Stays off for a 24-bit WAV, as its annotations cannot be read and there is nothing to
    // remove.
    removeAnnotationButton->setEnabled(readable);
    if (readable) {
        annotateButton->setToolTip(QStringLiteral("Store the selection with its label in %1")
                                       .arg(QFileInfo(annotations.metaFileName()).fileName()));
    } else if (throughCopy) {
        annotateButton->setToolTip(annotations.errorString()
                                   + QStringLiteral(" Annotate offers a 16-bit copy to annotate."));
    } else {
        annotateButton->setToolTip(annotations.errorString());
    }
    if (!readable) {
        // Takes away boxes left from before, so that none stand for annotations that could not be
        // read.
        view->setBoxes({});
        return;
    }
    for (const SigmfAnnotation& a : annotations.annotations()) {
        RecordingView::Box box;
        box.part.start = double(a.sampleStart);
        // An annotation without a count runs to the end of the recording, and one without an edge
        // reaches the edge of the band.
        box.part.end = double(a.sampleCount ? a.sampleStart + *a.sampleCount : count_);
        // The file holds absolute frequencies and the view counts from the centre: 7101500 Hz with
        // a centre of 7100000 becomes 1500.
        box.part.lowHz = a.freqLowerEdge ? *a.freqLowerEdge - centre_ : -rate_ / 2;
        box.part.highHz = a.freqUpperEdge ? *a.freqUpperEdge - centre_ : rate_ / 2;
        box.label = a.label;
        boxes.push_back(box);
        // One row per annotation, in the file's order; removeAnnotation uses the row as the index,
        // so the list must not be sorted or filtered.
        annotationList->addItem(QStringLiteral("%1  %2 s, %3 s, %4 MHz")
                                    .arg(a.label.isEmpty() ? QStringLiteral("(no label)") : a.label)
                                    .arg(box.part.start / rate_, 0, 'f', 3)
                                    .arg((box.part.end - box.part.start) / rate_, 0, 'f', 3)
                                    .arg((centre_ + (box.part.lowHz + box.part.highHz) / 2) / 1e6, 0, 'f', 6));
    }
    view->setBoxes(std::move(boxes));
}

// Turns the selection into an annotation and stores it, or hands it to annotateThroughCopy when
// the file is refused for its 24 bits.
void RecordingWorkbench::annotateSelection()
{
    if (!opened_ || !view->selection()) {
        emit noteChanged(QStringLiteral("Select a signal first: drag a box over it with Shift held."));
        return;
    }
    const RecordingView::Window& s = *view->selection();
    SigmfAnnotation annotation;
    annotation.sampleStart = qint64(std::floor(s.start));
    // Whole samples, rounded outwards and capped at the recording's end: 10.4 to 20.2 gives a
    // start of 10 and a count of 11.
    annotation.sampleCount = std::min(count_, qint64(std::ceil(s.end))) - annotation.sampleStart;
    annotation.freqLowerEdge = centre_ + s.lowHz;
    annotation.freqUpperEdge = centre_ + s.highHz;
    annotation.label = annotationLabel->text().trimmed();
    SigmfAnnotations annotations;
    // Opened anew for each change, so the annotation joins what the file holds at this moment.
    if (!annotations.open(fileName_)) {
        if (annotations.refusal() == SigmfAnnotations::Refusal::TwentyFourBits) {
            annotateThroughCopy(annotations.errorString(), annotation);
            return;
        }
        failWith(annotations.errorString());
        return;
    }
    storeAnnotation(annotations, annotation);
}

// The list is reloaded from the file after a successful save, so it shows what was really stored.
// After a failed one it keeps its former entries.
bool RecordingWorkbench::storeAnnotation(SigmfAnnotations& annotations, const SigmfAnnotation& annotation)
{
    annotations.add(annotation);
    if (!annotations.save()) {
        failWith(annotations.errorString());
        return false;
    }
    emit noteChanged(QStringLiteral("Annotation \"%1\" stored in %2.")
                         .arg(annotation.label, QFileInfo(annotations.metaFileName()).fileName()));
    loadAnnotations();
    return true;
}

// Asks, converts to a 16-bit copy on the conversion thread, stores the annotation with the copy
// and then opens it. The annotation travels by value, because opening a recording clears the
// selection it came from.
void RecordingWorkbench::annotateThroughCopy(const QString& reason, const SigmfAnnotation& annotation)
{
    if (cuttingThread_)
        return;
    // The copy `qvnlink-cli convert --format wav16` makes beside the recording: the same frames,
    // so the annotation's samples stay where they are.
    Conversion::Request request;
    request.inputs = {fileName_};
    request.folder = QFileInfo(fileName_).path();
    request.format = RecordingOutput::Format::Wav16;
    request.commandWords = false;
    const Conversion::Plan plan = Conversion::plan(request, fileName_);
    if (plan.fault != Conversion::Fault::None) {
        failWith(plan.faultText);
        return;
    }
    const QString copyName = QFileInfo(plan.target).fileName();
    if (!prompts_.ask(QStringLiteral("%1\nConvert it to the 16-bit WAV \"%2\" beside it and annotate that?")
                          .arg(reason, copyName),
                      Prompts::Icon::Question))
        return;
    if (!mayWrite(request, plan))
        return;
    // On failure the callback enables it again; after a success loadAnnotations does, according to
    // the recording it reads.
    annotateButton->setEnabled(false);
    emit noteChanged(QStringLiteral("Converting to %1 ...").arg(copyName));
    runConversion(request, plan, [this, annotation](const Conversion::Result& result) {
        if (!result.written) {
            annotateButton->setEnabled(true);
            failWith(result.error);
            return;
        }
        SigmfAnnotations annotations;
        // Stored before the copy is opened, so the loading that follows finds the annotation and
        // shows its box.
        if (annotations.open(result.mainName))
            storeAnnotation(annotations, annotation);
        else
            failWith(annotations.errorString());
        // The copy is the recording from now on: its picture, its annotations.
        openRecording(result.mainName);
    });
}

void RecordingWorkbench::removeAnnotation()
{
    const int row = annotationList->currentRow();
    // No row is selected.
    if (row < 0)
        return;
    SigmfAnnotations annotations;
    // Each step runs only if the one before succeeded, so a failed removal saves nothing.
    if (!annotations.open(fileName_) || !annotations.remove(row) || !annotations.save()) {
        failWith(annotations.errorString());
        return;
    }
    loadAnnotations();
}

// The old output is stopped while audio_ still points to it, and is destroyed by the move.
void RecordingWorkbench::setAudioOutput(std::unique_ptr<AudioOutput> output)
{
    stopPlaying();
    audio_ = std::move(output);
}

// Plays the selection with its width as the bandwidth, from its first sample to its last.
void RecordingWorkbench::play()
{
    if (!opened_ || !view->selection() || view->selection()->highHz <= view->selection()->lowHz
        || view->selection()->end <= view->selection()->start) {
        emit noteChanged(QStringLiteral("Select a signal first: drag a box over it with Shift held."));
        return;
    }
    const RecordingView::Window s = *view->selection();
    const auto mode = Demodulator::Mode(listenMode->currentData().toInt());
    // The carrier lies where the mode expects it: for a band from 7.100 to 7.103 MHz that is 7.100
    // for USB, 7.103 for LSB and the middle, 7.1015, for the others.
    double carrier = centre_ + (s.lowHz + s.highHz) / 2;
    if (mode == Demodulator::Mode::Usb)
        carrier = centre_ + s.lowHz;
    else if (mode == Demodulator::Mode::Lsb)
        carrier = centre_ + s.highHz;
    startPlaying(mode, carrier, s.highHz - s.lowHz, qint64(std::floor(s.start)),
                 std::min(count_, qint64(std::ceil(s.end))));
}

// Uses no selection: the mode's default bandwidth around the picked frequency, from the picked
// sample to the end of the recording.
void RecordingWorkbench::playFrom(double sample, double hz)
{
    if (!opened_)
        return;
    const auto mode = Demodulator::Mode(listenMode->currentData().toInt());
    startPlaying(mode, centre_ + hz, Demodulator::defaultBandwidth(mode), qint64(std::floor(sample)), count_);
}

// Sets up one play: output, counters, and the function that makes a piece. The state is complete
// before the first piece is asked for, since askForAudio does nothing unless playing_ and
// producing_ are set.
void RecordingWorkbench::startPlaying(Demodulator::Mode mode, double carrier, double bandwidth, qint64 first,
                                      qint64 end)
{
    stopPlaying();
    // The default output is created at the first play, unless setAudioOutput has supplied one.
    if (!audio_)
        audio_ = std::make_unique<QtAudioOutput>();
    QString reason;
    // A failed start leaves the page stopped, as stopPlaying has just put it.
    if (!audio_->start(Demodulator::AudioRate, &reason)) {
        emit noteChanged(reason);
        return;
    }
    audio_->setVolume(volume->value() / 100.0);
    playing_ = true;
    producing_ = true;
    pieceAsked_ = false;
    playButton->setText(QStringLiteral("Stop"));
    pending_.clear();
    pendingAt_ = 0;
    pendingDropped_ = 0;
    peak_ = 0;
    playFirst_ = first;
    // The same number goes to playWanted_ for the worker's check and stays in plays_ for
    // takeAudio's; the two must agree, or the pieces are dropped.
    ++plays_;
    playWanted_->store(plays_);
    // Made on the worker and used only there, one piece per request.
    auto demodulator = std::make_shared<std::unique_ptr<Demodulator>>();
    // The function keeps the source and the demodulator's slot alive between pieces. The first
    // piece fills the slot, and later ones read on where the last stopped.
    playPiece_ = [this, source = source_, demodulator, mode, carrier, bandwidth, first, end](quint64 number) {
        QPointer<RecordingWorkbench> self(this);
        onWorker([this, self, source, demodulator, mode, carrier, bandwidth, first, end, number,
                  wanted = playWanted_] {
            if (wanted->load() != number)
                return;
            if (!*demodulator) {
                *demodulator = std::make_unique<Demodulator>(*source, mode, carrier, bandwidth);
                (*demodulator)->setSpan(first, end);
            }
            std::vector<float> audio(AudioPiece);
            // A negative count is an error and zero the end; either marks the piece as the last.
            const qint64 n = (*demodulator)->read(audio.data(), AudioPiece);
            audio.resize(size_t(std::max<qint64>(n, 0)));
            const QString error = n < 0 ? (*demodulator)->errorString() : QString();
            QMetaObject::invokeMethod(
                this,
                [this, self, number, audio = std::move(audio), last = n <= 0, error]() mutable {
                    if (self)
                        takeAudio(number, std::move(audio), last, error);
                },
                Qt::QueuedConnection);
        });
    };
    askForAudio();
    feed_.start();
    emit noteChanged(QStringLiteral("Playing %1 at %2 MHz").arg(Demodulator::modeName(mode).toUpper())
                         .arg(carrier / 1e6, 0, 'f', 6));
}

// Keeps one piece under way at a time, and none while enough waits. Called at the start and after
// each feeding, so production resumes as soon as the stock falls below AudioAhead.
void RecordingWorkbench::askForAudio()
{
    if (!playing_ || !producing_ || pieceAsked_ || qint64(pending_.size() - pendingAt_) >= AudioAhead)
        return;
    pieceAsked_ = true;
    playPiece_(plays_);
}

void RecordingWorkbench::takeAudio(quint64 number, std::vector<float> audio, bool last, const QString& error)
{
    // A piece from a play that was stopped or replaced is thrown away.
    if (number != plays_ || !playing_)
        return;
    pieceAsked_ = false;
    if (!error.isEmpty()) {
        emit noteChanged(error);
        stopPlaying();
        return;
    }
    // Levels are the signal's own: each piece is brought to the loudest heard so far.
    for (const float x : audio)
        peak_ = std::max(peak_, std::abs(x));
    // As peak_ only grows within a play, the gain can only fall: a peak of 0.02 gives 35, a later
    // one of 0.07 gives 10. Pure silence keeps a gain of 1 and avoids dividing by zero.
    const float gain = peak_ > 0 ? AudioPeak / peak_ : 1.0f;
    // What the output took is dropped before the piece goes behind what waits.
    pending_.erase(pending_.begin(), pending_.begin() + qint64(pendingAt_));
    // Counted on, so that pendingDropped_ + pendingAt_ stays the total given to the output
    // although the buffer was shortened.
    pendingDropped_ += qint64(pendingAt_);
    pendingAt_ = 0;
    for (const float x : audio)
        pending_.push_back(x * gain);
    if (last)
        producing_ = false;
    // Feeds at once instead of waiting for the timer, and so also asks for the next piece.
    feedAudio();
}

// Hands over what the output will take, moves the play line and notices the end. Runs from the
// timer and after each piece.
void RecordingWorkbench::feedAudio()
{
    if (!playing_ || !audio_)
        return;
    // The output may take fewer samples than offered; the rest waits for the next turn.
    if (pendingAt_ < pending_.size())
        pendingAt_ += size_t(audio_->write(pending_.data() + pendingAt_, qint64(pending_.size() - pendingAt_)));
    const qint64 given = pendingDropped_ + qint64(pendingAt_);
    // Held to what was given, so the play line cannot run ahead of the audio.
    const qint64 heard = std::min<qint64>(audio_->played(), given);
    // Audio samples become seconds, then samples of the recording: at an AudioRate of 48000, 24000
    // heard are half a second, which at 192000 samples/s is 96000 samples after playFirst_.
    view->setPlayLine(double(playFirst_) + double(heard) / Demodulator::AudioRate * rate_);
    // The end needs three things: nothing more to be made, nothing waiting, and the last sample
    // heard. Stopping once the buffer is empty would cut off what the output still holds.
    if (!producing_ && pendingAt_ == pending_.size() && heard >= given) {
        stopPlaying();
        return;
    }
    askForAudio();
}

// Works when nothing plays too, as openRecording, setAudioOutput and startPlaying call it without
// asking; the output is then left alone.
void RecordingWorkbench::stopPlaying()
{
    // The new number outdates a piece still queued or under way, both on the worker and in
    // takeAudio.
    playWanted_->store(++plays_);
    feed_.stop();
    if (audio_ && playing_)
        audio_->stop();
    playing_ = false;
    producing_ = false;
    pieceAsked_ = false;
    // Lets go of this play's hold on its demodulator and source; a piece still under way keeps its
    // own.
    playPiece_ = nullptr;
    playButton->setText(QStringLiteral("Play"));
    view->setPlayLine(std::nullopt);
}
