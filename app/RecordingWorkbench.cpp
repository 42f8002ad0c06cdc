#include "app/RecordingWorkbench.h"

#include "app/RecordingPreview.h"
#include "recording/RecordingSamples.h"
#include "recording/SpectrogramImage.h"

#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The quick picture's transforms per row: enough to show every steady signal.
constexpr int QuickFramesPerRow = 2;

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

qint64 storedBytes(const QString& fileName)
{
    if (fileName.endsWith(QLatin1String(".sigmf-meta"), Qt::CaseInsensitive))
        return QFileInfo(fileName.chopped(4) + QStringLiteral("data")).size();
    return QFileInfo(fileName).size();
}

}  // namespace

RecordingWorkbench::RecordingWorkbench(QWidget* parent)
    : QWidget(parent), wanted_(std::make_shared<std::atomic<quint64>>(0))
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

    auto* top = new QHBoxLayout;
    top->addWidget(facts, 1);
    top->addWidget(new QLabel(QStringLiteral("Colours"), this));
    top->addWidget(lowLevel);
    top->addWidget(new QLabel(QStringLiteral("to"), this));
    top->addWidget(highLevel);
    top->addWidget(fitButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top);
    layout->addWidget(view, 1);

    connect(fitButton, &QPushButton::clicked, view, &RecordingView::fit);
    connect(view, &RecordingView::windowChanged, this, &RecordingWorkbench::requestPicture);
    connect(view, &RecordingView::cursorRead, this, &RecordingWorkbench::noteChanged);
    for (QDoubleSpinBox* box : {lowLevel, highLevel}) {
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] {
            levelsChosen_ = true;
            showLevels();
        });
    }

    worker_ = new QObject;
    worker_->moveToThread(&thread_);
    thread_.start(QThread::LowPriority);
}

RecordingWorkbench::~RecordingWorkbench()
{
    wanted_->store(~quint64(0));
    thread_.quit();
    thread_.wait();
    delete worker_;
}

template <typename Work>
void RecordingWorkbench::onWorker(Work&& work)
{
    QMetaObject::invokeMethod(worker_, std::forward<Work>(work), Qt::QueuedConnection);
}

QString RecordingWorkbench::factsText() const
{
    return facts->text();
}

void RecordingWorkbench::openRecording(const QString& fileName)
{
    const quint64 number = ++requests_;
    wanted_->store(number);
    fileName_ = fileName;
    opened_ = false;
    levelsChosen_ = false;
    computing_ = true;
    facts->setText(QStringLiteral("Opening %1 ...").arg(QFileInfo(fileName).fileName()));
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
        const QString reason = source->errorString();
        const qint64 count = source->count();
        const double rate = source->rate();
        const double centre = source->centre();
        QMetaObject::invokeMethod(
            this,
            [=] {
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
                facts->setText(RecordingPreview::factsLine(found) + QStringLiteral(", ") + format);
                facts->setToolTip(fileName);
                view->setRecording(count, rate, centre);
                requestPicture();
            },
            Qt::QueuedConnection);
    });
}

void RecordingWorkbench::requestPicture()
{
    if (!opened_)
        return;
    const RecordingView::Window& w = view->window();
    const QRect plot = view->plotRect();
    RangeSpectrogram::View wanted;
    wanted.start = qint64(std::floor(w.start));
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
    for (const bool complete : {false, true}) {
        if (!complete && perRow <= 2 * QuickFramesPerRow)
            continue;
        onWorker([this, self, source = source_, wanted, number, complete, counter = wanted_] {
            if (counter->load() != number)
                return;
            QString error;
            auto grid = RangeSpectrogram::compute(
                *source, wanted, complete ? 0 : QuickFramesPerRow, [&] { return counter->load() != number; }, &error);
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

void RecordingWorkbench::showPicture(quint64, const RangeSpectrogram::View& shown, const SpectrogramBuilder::Grid& grid,
                                     bool complete)
{
    if (complete)
        computing_ = false;
    if (!levelsChosen_ && shown.start == 0 && shown.count == count_) {
        const auto [low, high] = SpectrogramImage::levels(grid);
        const QSignalBlocker lowBlocker(lowLevel);
        const QSignalBlocker highBlocker(highLevel);
        lowLevel->setValue(double(low));
        highLevel->setValue(double(high));
    }
    view->setGrid(grid, {double(shown.start), double(shown.start + shown.count), shown.lowHz, shown.highHz});
    showLevels();
    shownView_ = shown;
    shownComplete_ = complete;
    emit pictureShown(complete);
}

void RecordingWorkbench::showLevels()
{
    view->setLevels(float(lowLevel->value()), float(highLevel->value()));
}
