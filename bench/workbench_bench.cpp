// How long the window's event loop waits while the "Recording" page works on a large recording
// (a 32-bit I/Q WAV at 327680 pairs per second: an AM station, a tone and noise): opening it, the
// quick and the complete picture of the whole, four zooms, a pan, Fit, listening to a selection,
// cutting it and annotating it. Two figures (aim: under 100 ms each): the longest the window's
// thread worked on one event, in processor time of that thread (what the code costs, whatever
// else runs on the machine), and the longest gap between two ticks of a 5 ms timer, less the
// 5 ms, on the wall clock (which a busy machine lengthens). Also prints when each picture came.
// Offscreen; the file is generated first and then read from the page cache.
//   workbench_bench [MiB]   (default 1024)

#include "app/AudioOutput.h"
#include "app/RecordingView.h"
#include "app/RecordingWorkbench.h"
#include "link/Prompts.h"
#include "recording/PcmWavWriter.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {

constexpr quint32 Rate = 327680;
constexpr double ToneOffset = 40000;

bool generate(const QString& name, qint64 frames)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    PcmWavWriter writer(file, Rate, 32);
    if (!writer.begin())
        return false;
    std::vector<qint32> chunk(2 * 65536);
    quint32 noise = 1;
    const double station = 2 * M_PI * -16000.0 / Rate;
    const double tone = 2 * M_PI * ToneOffset / Rate;
    for (qint64 done = 0; done < frames;) {
        const qint64 count = std::min<qint64>(65536, frames - done);
        for (qint64 i = 0; i < count; ++i) {
            const double n = double(done + i);
            const double envelope = 0.2 * (1 + 0.5 * std::sin(2 * M_PI * 440 * n / Rate));
            noise = noise * 1664525u + 1013904223u;
            const double hiss = double(qint32(noise)) * 1e-3;
            chunk[size_t(2 * i)] = qint32((envelope * std::cos(station * n) + 0.05 * std::cos(tone * n)) * 2147483647.0 + hiss);
            chunk[size_t(2 * i + 1)] = qint32((envelope * std::sin(station * n) + 0.05 * std::sin(tone * n)) * 2147483647.0 - hiss);
        }
        if (!writer.append(reinterpret_cast<const char*>(chunk.data()), count * 8))
            return false;
        done += count;
    }
    return writer.finish();
}

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Times every event the window's thread handles, outermost only.
class TimingApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        // Workers' events come through here too.
        if (QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        if (depth_++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --depth_;
            return handled;
        }
        const double start = threadSeconds();
        const bool handled = QApplication::notify(receiver, event);
        --depth_;
        const double spent = threadSeconds() - start;
        if (spent > longest) {
            longest = spent;
            longestDuring = step + QStringLiteral(", event %1 to %2").arg(int(event->type())).arg(QLatin1String(receiver->metaObject()->className()));
        }
        return handled;
    }
    double longest = 0;
    QString step;
    QString longestDuring;

private:
    int depth_ = 0;
};

// Answers every dialog with the name it was given and every question with Yes.
class AnsweringPrompts : public Prompts {
public:
    QString saveAs;
    Answer message(const QString& text, Icon, Buttons buttons) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
    }
    std::optional<QString> openFile(const FileDialog&) override { return std::nullopt; }
    std::optional<QString> saveFile(const FileDialog&) override { return saveAs; }
    std::optional<quint32> chooseColor(quint32 initial) override { return initial; }
};

// Takes audio as fast as it comes.
class SwallowingAudio : public AudioOutput {
public:
    bool start(double, QString*) override { return true; }
    qint64 write(const float*, qint64 count) override
    {
        taken += count;
        return count;
    }
    void stop() override {}
    void setVolume(double) override {}
    qint64 played() const override { return taken; }
    qint64 taken = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimingApplication app(argc, argv);
    const qint64 mib = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLongLong() : 1024;
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("Big_327680Spls_7100000Hz.WAV"));
    std::printf("generating %lld MiB ...\n", mib);
    std::fflush(stdout);
    if (!generate(wav, mib * 1024 * 1024 / 8)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(wav));
        return 1;
    }

    AnsweringPrompts prompts;
    prompts.saveAs = dir.filePath(QStringLiteral("cut.WAV"));
    RecordingWorkbench bench(prompts);
    bench.resize(1000, 600);
    bench.show();
    auto output = std::make_unique<SwallowingAudio>();
    bench.setAudioOutput(std::move(output));

    // The first paint loads the fonts, which is the window's start, not work on a recording.
    QElapsedTimer warm;
    warm.start();
    while (warm.elapsed() < 300)
        app.processEvents(QEventLoop::AllEvents, 50);

    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QString longestDuring;
    QString step;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (now - last > longest) {
            longest = now - last;
            longestDuring = step;
        }
        last = now;
    });
    QObject::connect(&bench, &RecordingWorkbench::pictureShown, [&](bool complete) {
        std::printf("  %8.3f s  %s picture (%s)\n", clock.elapsed() / 1000.0, complete ? "complete" : "quick",
                    qPrintable(step));
    });
    ticker.start();
    last = clock.elapsed();
    app.longest = 0;

    // Runs the loop until done() holds.
    const auto until = [&](const std::function<bool()>& done) {
        while (!done())
            app.processEvents(QEventLoop::WaitForMoreEvents, 50);
    };
    const auto pictureDone = [&] { return !bench.computing() && bench.shownComplete(); };
    const auto run = [&](const char* name, const std::function<void()>& act, const std::function<bool()>& done) {
        step = QString::fromLatin1(name);
        app.step = step;
        const qint64 from = clock.elapsed();
        act();
        until(done);
        std::printf("%-28s %8.3f s\n", name, (clock.elapsed() - from) / 1000.0);
        std::fflush(stdout);
    };

    run("open, whole picture", [&] { bench.openRecording(wav); }, pictureDone);
    for (int i = 1; i <= 4; ++i)
        run("zoom in", [&] { bench.view->zoom(0.5, 0.5, QRectF(bench.view->plotRect()).center()); }, pictureDone);
    run("pan", [&] { bench.view->pan(0.3, 0.5); }, pictureDone);
    run("fit", [&] { bench.view->fit(); }, pictureDone);
    const auto select = [&] {
        bench.selectionStart->setValue(bench.selectionStart->maximum() / 4);
        bench.selectionLength->setValue(2);
        bench.selectionCentre->setValue((7100000 + ToneOffset) / 1e6);
        bench.selectionWidth->setValue(3);
    };
    run("listen to 2 s (CW)", [&] {
        select();
        bench.listenMode->setCurrentIndex(bench.listenMode->findText(QStringLiteral("CW")));
        bench.playButton->click();
    }, [&] { return !bench.playing(); });
    run("cut 2 s", [&] { bench.cutButton->click(); }, [&] { return !bench.cutting(); });
    run("annotate", [&] {
        bench.annotationLabel->setText(QStringLiteral("tone"));
        bench.annotateButton->click();
    }, [] { return true; });
    ticker.stop();
    std::printf("longest event on the window's thread: %.1f ms of its processor time (during \"%s\")\n",
                app.longest * 1000, qPrintable(app.longestDuring));
    std::printf("longest stand-still of the event loop: %lld ms on the wall clock (during \"%s\")\n",
                std::max<qint64>(0, longest - 5), qPrintable(longestDuring));
    return app.longest <= 0.1 ? 0 : 1;
}
