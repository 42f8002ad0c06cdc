/*
 * Condenses a recording into a spectrogram grid on a worker thread and reports back through
 * signals. A run that is not cancelled emits opened and then either ready or failed, or failed
 * alone if the file cannot be opened. The worker leaves the object's members alone: its results
 * are queued as closures that run on the object's own thread, so start() and cancel() belong on
 * that thread too. Two things end an old run: its flag stops the reading, and the generation
 * number drops results already queued.
 */
#include "app/RecordingPreview.h"

#include "app/CellDescriptions.h"
#include "recording/Colormap.h"
#include "recording/RecordingSource.h"
#include "recording/SpectrogramBuilder.h"
#include "recording/SpectrogramImage.h"

#include <QFileInfo>
#include <QThread>

#include <algorithm>

namespace {

constexpr int FftSize = 512;
// As the command line's spectrogram: a long recording in a few times its reading time.
constexpr int TransformBudget = 16;
constexpr int MinimumCells = 16;

// What the picture adds around its grid: the axes and the colour bar.
QSize pictureFrame()
{
    // A grid of one cell is rendered and its single pixel subtracted, which leaves the size of the
    // surroundings. The static keeps the result, so the rendering happens on the first call only.
    SpectrogramBuilder::Grid one;
    one.columns = 1;
    one.rows = 1;
    one.dbfs = {0.0f};
    static const QSize frame =
        SpectrogramImage::render(one, {}, Colormap(Colormap::Scale::Viridis)).size() - QSize(1, 1);
    return frame;
}

// Units are decimal and chosen before rounding: 3'932'160 bytes give "3.9 MB", 999'999 give
// "1000.0 kB".
QString sizeInWords(qint64 bytes)
{
    if (bytes >= 1'000'000'000)
        return QStringLiteral("%1 GB").arg(double(bytes) / 1e9, 0, 'f', 1);
    if (bytes >= 1'000'000)
        return QStringLiteral("%1 MB").arg(double(bytes) / 1e6, 0, 'f', 1);
    if (bytes >= 1'000)
        return QStringLiteral("%1 kB").arg(double(bytes) / 1e3, 0, 'f', 1);
    return QStringLiteral("%1 bytes").arg(bytes);
}

qint64 fileBytes(const QString& fileName)
{
    // The samples are in the data file, so "a.sigmf-meta" is measured as "a.sigmf-data".
    if (fileName.endsWith(QLatin1String(".sigmf-meta"), Qt::CaseInsensitive))
        return QFileInfo(fileName.chopped(4) + QStringLiteral("data")).size();
    return QFileInfo(fileName).size();
}

}  // namespace

RecordingPreview::RecordingPreview(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<RecordingPreview::Facts>();
}

RecordingPreview::~RecordingPreview()
{
    if (abandon_)
        abandon_->store(true);
    // Threads of earlier, cancelled previews may still be listed here. Each closure holds this
    // object's pointer, so all must end before the object goes.
    for (QThread* thread : threads_) {
        thread->wait();
        delete thread;
    }
}

bool RecordingPreview::mayBeRecording(const QString& fileName)
{
    for (const char* ending : {".wav", ".hex", ".sigmf-meta", ".sigmf-data"}) {
        if (fileName.endsWith(QLatin1String(ending), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString RecordingPreview::durationInWords(double seconds)
{
    // Below a second the tenths would round a short recording to "0.0 s".
    if (seconds < 1.0)
        return QStringLiteral("%1 ms").arg(QString::number(seconds * 1000.0, 'f', seconds < 0.01 ? 1 : 0));
    return QStringLiteral("%1 s").arg(QString::number(seconds, 'f', 1));
}

QString RecordingPreview::factsLine(const Facts& facts)
{
    QStringList parts;
    parts << QStringLiteral("%1 samples/s").arg(groupedNumber(facts.sampleRate))
          << QStringLiteral("%1-bit I/Q").arg(facts.bitsPerSample);
    // Without a rate there is no duration, and the division is avoided. 1'024'000 frames at 81'920
    // samples/s give "12.5 s", with "about" before it while the count is an estimate.
    if (facts.sampleRate > 0) {
        parts << (facts.framesExact ? QString() : QStringLiteral("about "))
                     + durationInWords(double(facts.frames) / facts.sampleRate);
    }
    parts << (facts.centreHz ? frequencyInWords(*facts.centreHz) : QStringLiteral("centre frequency unknown"))
          << sizeInWords(facts.fileBytes);
    return parts.join(QStringLiteral(", "));
}

void RecordingPreview::cancel()
{
    if (abandon_)
        abandon_->store(true);
    abandon_.reset();
    // The flag cannot recall results already in the event queue; the new number makes them stale.
    ++generation_;
    fileName_.clear();
    computing_ = false;
}

void RecordingPreview::forget(QThread* thread)
{
    const auto it = std::find(threads_.begin(), threads_.end(), thread);
    if (it == threads_.end())
        return;
    threads_.erase(it);
    thread->deleteLater();
}

void RecordingPreview::start(const QString& fileName, const QSize& size)
{
    cancel();
    fileName_ = fileName;
    computing_ = true;
    const quint64 generation = generation_;
    auto abandon = std::make_shared<std::atomic<bool>>(false);
    abandon_ = abandon;
    const QSize frame = pictureFrame();
    // A pane smaller than the frame would give a negative count: 50 pixels less a frame of 60 is
    // -10, raised to 16.
    const int columns = std::max(MinimumCells, size.width() - frame.width());
    const int rows = std::max(MinimumCells, size.height() - frame.height());

    // What the thread finds is handed back through the window's event queue, and only while this
    // preview is still the one wanted.
    const auto deliver = [this, generation](auto&& show) {
        QMetaObject::invokeMethod(
            this,
            [this, generation, show = std::forward<decltype(show)>(show)]() mutable {
                // Compared when the closure runs, not when it is posted, so a cancel() in between
                // still counts.
                if (generation == generation_)
                    show();
            },
            Qt::QueuedConnection);
    };

    // Captures copies; the shared flag thus outlives the reset of abandon_ in cancel().
    QThread* thread = QThread::create([=] {
        RecordingSource source;
        if (!source.open(fileName)) {
            deliver([this, fileName, reason = source.errorString()] {
                // Cleared before the signal, so that a slot which starts another preview does not
                // have its computing_ overwritten.
                computing_ = false;
                emit failed(fileName, reason);
            });
            return;
        }
        Facts facts;
        facts.sampleRate = source.sampleRate();
        facts.bitsPerSample = 8 * source.bytesPerSample();
        facts.frames = source.expectedFrames();
        facts.framesExact = source.kind() != RecordingSource::Kind::Hex;
        facts.centreHz = source.centreFrequency();
        facts.fileBytes = fileBytes(fileName);
        deliver([this, fileName, facts] { emit opened(fileName, facts); });

        SpectrogramBuilder builder(FftSize, columns, rows, SpectrogramBuilder::Summary::Average, TransformBudget);
        builder.expectFrames(source.expectedFrames());
        QByteArray piece;
        for (qint64 n; (n = source.read(piece)) != 0;) {
            // Checked once per piece, so an abandoned run ends after the read in progress, without
            // a signal.
            if (abandon->load())
                return;
            if (n < 0) {
                deliver([this, fileName, reason = source.errorString()] {
                    computing_ = false;
                    emit failed(fileName, reason);
                });
                return;
            }
            builder.addFrames(reinterpret_cast<const uchar*>(piece.constData()), n, source.bytesPerSample());
        }
        SpectrogramBuilder::Grid grid = builder.finish();
        if (grid.frames == 0) {
            deliver([this, fileName] {
                computing_ = false;
                emit failed(fileName, QStringLiteral("\"%1\" holds no samples.").arg(QFileInfo(fileName).fileName()));
            });
            return;
        }
        // The counted frames replace the estimate given with opened.
        facts.frames = grid.frames;
        facts.framesExact = true;
        deliver([this, fileName, facts, grid = std::move(grid)] {
            computing_ = false;
            SpectrogramImage::Axes axes;
            // An unknown centre frequency puts 0 at the centre of the axis.
            axes.centreHz = double(facts.centreHz.value_or(0));
            axes.sampleRate = facts.sampleRate;
            emit ready(fileName, SpectrogramImage::render(grid, axes, Colormap(Colormap::Scale::Viridis)), facts);
        });
    });
    threads_.push_back(thread);
    // Connected before the start, so that even a very short run is removed from threads_.
    connect(thread, &QThread::finished, this, [this, thread] { forget(thread); });
    thread->start(QThread::LowPriority);
}
