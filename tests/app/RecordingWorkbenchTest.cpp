/*
 * Drives the recording page through its widgets and checks what it shows, writes and plays against
 * a known signal and against direct calls of the engine classes. The fixture stores one tone in
 * three formats and creates a workbench; a test opens a recording, waits for its spectrogram, then
 * sets boxes, clicks buttons or sends mouse, wheel and key events. Pictures, cuts and sound take
 * time, so tests use waitFor before reading them. Dialogs are answered from one scripted object,
 * filled before the click that opens them. The last tests use the page inside the main window.
 */
#include "app/AudioOutput.h"
#include "app/LinkStatusBar.h"
#include "app/MainWindow.h"
#include "app/RecorderPage.h"
#include "app/RecordingView.h"
#include "app/RecordingWorkbench.h"
#include "files/PlacedFile.h"
#include "recording/Demodulator.h"
#include "recording/NarrowbandCut.h"
#include "recording/PcmWavWriter.h"
#include "recording/SigmfAnnotations.h"
#include "recording/RangeSpectrogram.h"
#include "recording/RecordingDecoder.h"
#include "recording/RecordingEncoder.h"
#include "recording/RecordingSamples.h"
#include "recording/SigmfDataWriter.h"
#include "recording/SigmfMeta.h"
#include "recording/SpectrogramImage.h"
#include "support/CliRunner.h"
#include "support/ScriptedPrompts.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// Literals further down follow from these four values and must change with them: 40960 in the zoom
// steps, 7084000 (centre plus offset) in the file names of the cuts, and "7.074 MHz" in the facts
// line.
constexpr int RateCode = 0;            // 40 960 samples/s, 24-bit
constexpr double ToneOffset = 10000;   // Hz above the centre
constexpr double CentreHz = 7074000;
constexpr int Pairs = 40960;           // one second, and the rest of its last block

// One recording of a tone above its centre in the three ways the recorder and the program store
// it: raw data, WAV and SigMF.
class RecordingWorkbenchTest : public ::testing::Test {
protected:
    // Encodes the tone once and derives the other two files from the decoded blocks, so the three
    // formats hold the same samples. A failed ASSERT in here makes GoogleTest skip the test body,
    // so a test can rely on the files and the workbench being there.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const RecordFlags flags = RecordFlags::recording(RateCode, 2048);
        rate = double(flags.sampleRate());
        std::vector<SamplePair> pairs;
        // Channel 2 is I; at this rate a sample has 18 bits, so 2^16 is half of full scale, -6 dBFS.
        const double amplitude = double(1 << 16);
        for (int n = 0; n < Pairs; ++n) {
            const double phase = 2 * M_PI * ToneOffset * n / rate;
            // Sine in channel 1 and cosine in channel 2 (I) make the pair turn forwards, which
            // puts the tone above the centre. Swapping them would mirror it to 10 kHz below, and
            // the readout, cut and playing tests would look in the wrong place.
            pairs.push_back({qint32(std::lround(amplitude * std::sin(phase))), qint32(std::lround(amplitude * std::cos(phase)))});
        }
        const QByteArray raw = RecordingEncoder(flags).encode(pairs);
        QByteArray frames;
        uchar decoded[MaxDecodedBlockBytes];
        // Decodes block by block into one buffer that is overwritten each time; append copies the
        // bytes out before that happens. The loop reads full blocks, so it relies on the encoder
        // having padded its output to a multiple of RecordingBlockSize.
        for (qsizetype at = 0; at < raw.size(); at += RecordingBlockSize)
            frames.append(reinterpret_cast<const char*>(decoded),
                          decodeRecordingBlock(reinterpret_cast<const uchar*>(raw.constData()) + at, flags, false, decoded));

        const QString stem = QStringLiteral("File1_%1Spls_7074000Hz").arg(flags.sampleRate());
        hex = dir.filePath(stem + QStringLiteral(".HEX"));
        wav = dir.filePath(stem + QStringLiteral(".WAV"));
        sigmf = dir.filePath(QStringLiteral("tone.sigmf-meta"));
        QFile hexFile(hex);
        ASSERT_TRUE(hexFile.open(QIODevice::WriteOnly) && hexFile.write(raw) == raw.size());
        QFile wavFile(wav);
        ASSERT_TRUE(wavFile.open(QIODevice::ReadWrite));
        // The width is given in bits here and in bytes to the SigMF writer below; both must match
        // the decoded frames, which have three bytes a sample at this rate.
        PcmWavWriter writer(wavFile, quint32(flags.sampleRate()), 8 * flags.bytesPerSample());
        ASSERT_TRUE(writer.begin() && writer.append(frames.constData(), frames.size()) && writer.finish());
        QFile data(dir.filePath(QStringLiteral("tone.sigmf-data")));
        ASSERT_TRUE(data.open(QIODevice::WriteOnly));
        // The writer is told the width of the samples coming in, not of those stored: the facts of
        // this file later say 32-bit, although the frames are 24-bit.
        SigmfDataWriter dataWriter(data, flags.bytesPerSample());
        ASSERT_TRUE(dataWriter.append(reinterpret_cast<const uchar*>(frames.constData()), frames.size()));
        SigmfMeta meta;
        meta.sampleRate = rate;
        meta.centreFrequency = CentreHz;
        QFile metaFile(sigmf);
        ASSERT_TRUE(metaFile.open(QIODevice::WriteOnly) && metaFile.write(meta.toJson()) > 0);
        metaFile.close();
        RecordingSamples samples;
        ASSERT_TRUE(samples.open(wav));
        // Taken from the file rather than from Pairs, because the encoder fills up the last block.
        // Expected durations and sample positions in the tests have to be based on this count.
        total = samples.count();

        bench = std::make_unique<RecordingWorkbench>(prompts);
        // The size decides how many columns and rows the plot gets. Tests work out their pixels
        // from plotRect(), so another size changes the pixels they hit but not the times and
        // frequencies they expect.
        bench->resize(900, 520);
        bench->show();
    }

    // Opens the file and waits for the picture from every transform.
    void openAndWait(const QString& fileName)
    {
        // A timeout in the ASSERT below leaves this helper but not the test that called it: the
        // failure is recorded and the test runs on with whatever is shown.
        bench->openRecording(fileName);
        ASSERT_TRUE(waitFor([&] { return !bench->computing() && bench->shownComplete(); }, 10000))
            << bench->factsText().toStdString();
    }

    // Waits until the picture shown is the complete one of the window in view.
    ::testing::AssertionResult pictureOfWindow()
    {
        const bool shown = waitFor(
            [&] {
                // Both are fetched again on each poll, as either may change while events are
                // handled. Checking completeness alone would not do: right after a zoom the
                // finished picture of the previous window could still be the one shown.
                const RecordingView::Window& w = bench->view->window();
                const RangeSpectrogram::View& v = bench->shownView();
                // The window may start between two samples while a view starts on a whole one,
                // hence the floor. The band edges are handed over unchanged, so they can be
                // compared exactly.
                return !bench->computing() && bench->shownComplete() && v.start == qint64(std::floor(w.start))
                       && v.lowHz == w.lowHz && v.highHz == w.highHz;
            },
            10000);
        return shown ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "no picture of the window";
    }

    // Members are destroyed in reverse order, which matters here: the workbench goes first, then
    // the prompts it was built on, and last the folder with the files it had open.
    QTemporaryDir dir;
    // Tests fill in answers and file names after the workbench was built with this object, so it
    // has to stay the same object for the whole test.
    ScriptedPrompts prompts;
    double rate = 0;
    qint64 total = 0;   // the pairs and the rest of the last block
    QString hex, wav, sigmf;
    std::unique_ptr<RecordingWorkbench> bench;
};

TEST_F(RecordingWorkbenchTest, OpeningEachFormatShowsItsFacts)
{
    const struct {
        QString* file;
        int bits;
        const char* format;
    } cases[] = {{&hex, 24, "raw .HEX"}, {&wav, 24, "WAV"}, {&sigmf, 32, "SigMF"}};
    // The same workbench opens the three files one after the other, so this also checks that facts
    // and picture of one recording are fully replaced by the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        openAndWait(*c.file);
        // The facts are parted by ", " and counted from 0: rate, bits, duration, frequency, size,
        // format. Field 4, the size, differs between formats, so it is taken from the text itself;
        // the comparison then checks the other fields and a separate line the unit of the size.
        const QString size = bench->factsText().section(QStringLiteral(", "), 4, 4);
        EXPECT_EQ(bench->factsText().toStdString(),
                  QStringLiteral("40 960 samples/s, %1-bit I/Q, %2 s, 7.074 MHz, %3, %4")
                      .arg(c.bits)
                      .arg(double(total) / rate, 0, 'f', 1)
                      .arg(size, QLatin1String(c.format))
                      .toStdString());
        EXPECT_TRUE(bench->factsText().section(QStringLiteral(", "), 4, 4).endsWith(QStringLiteral("kB")));
        // The whole recording, one cell a pixel.
        const QRect plot = bench->view->plotRect();
        EXPECT_EQ(bench->shownView().start, 0);
        EXPECT_EQ(bench->shownView().count, total);
        EXPECT_EQ(bench->view->grid().columns, plot.width());
        EXPECT_EQ(bench->view->grid().rows, plot.height());
    }
}

TEST_F(RecordingWorkbenchTest, AFileThatIsNoRecordingIsSaidSo)
{
    // The ending promises a WAV but the content has no WAV header, so the file must be rejected by
    // what is in it.
    const QString text = dir.filePath(QStringLiteral("notes.wav"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("not a recording") > 0);
    file.close();
    QSignalSpy notes(bench.get(), &RecordingWorkbench::noteChanged);
    bench->openRecording(text);
    ASSERT_TRUE(waitFor([&] { return !bench->computing(); }, 10000));
    // Exactly one note is expected, and the facts line must carry the same words, so the reason
    // stays readable on the page after the note is gone.
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(bench->factsText(), notes.at(0).at(0).toString());
    EXPECT_FALSE(bench->factsText().isEmpty());
}

// Each step moves the window; the picture then shown is that window's, computed as the engine
// computes it from the file.
TEST_F(RecordingWorkbenchTest, ZoomAndPanRecomputeTheWindowInView)
{
    openAndWait(wav);
    RecordingView* view = bench->view;
    const QPointF middle = QRectF(view->plotRect()).center();
    const auto wheel = [&](Qt::KeyboardModifiers modifiers) {
        // An angle delta of 120 is one notch of a usual wheel. The pointer is in the middle of the
        // plot, so zooming keeps the centre where it was and the expected band can be worked out
        // from its width alone.
        QWheelEvent event(middle, view->mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &event);
    };
    // The steps build on each other, so their order matters. A notch or a + key multiplies by 0.8:
    // 1, 0.8, 0.64, 0.512. Ctrl leaves the time span at 0.8 while the band shrinks to 0.64; Shift
    // then brings the time span to 0.64 as well. The right key moves by a tenth of the band in
    // view, 0.0512 of the whole: the lower edge goes from -0.256 to -0.2048, that is -8388.608 Hz.
    // The - key divides by 0.8 around the moved centre: 0.0512 - 0.32 = -0.2688, or -11010.048 Hz.
    const struct {
        const char* step;
        std::function<void()> act;
        double span;    // of the whole recording
        double band;    // of the whole band
        double lowHz;   // NaN: centred on the band's middle
    } steps[] = {
        {"wheel", [&] { wheel(Qt::NoModifier); }, 0.8, 0.8, NAN},
        {"Ctrl+wheel: frequency only", [&] { wheel(Qt::ControlModifier); }, 0.8, 0.64, NAN},
        {"Shift+wheel: time only", [&] { wheel(Qt::ShiftModifier); }, 0.64, 0.64, NAN},
        {"key +", [&] { QTest::keyClick(view, Qt::Key_Plus); }, 0.512, 0.512, NAN},
        {"key right", [&] { QTest::keyClick(view, Qt::Key_Right); }, 0.512, 0.512, (-0.256 + 0.0512) * 40960},
        {"key -", [&] { QTest::keyClick(view, Qt::Key_Minus); }, 0.64, 0.64, (0.0512 - 0.32) * 40960},
        {"Fit", [&] { bench->fitButton->click(); }, 1, 1, -20480},
    };
    // A reader of its own, so the expected picture is computed independently of the one the
    // workbench has open.
    RecordingSamples file;
    ASSERT_TRUE(file.open(wav));
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.act();
        ASSERT_TRUE(pictureOfWindow());
        const RecordingView::Window& w = view->window();
        EXPECT_NEAR((w.end - w.start) / double(total), s.span, 1e-9);
        EXPECT_NEAR((w.highHz - w.lowHz) / rate, s.band, 1e-9);
        // Without a given edge the band lies evenly around 0 Hz, so its lower edge is minus half
        // its width: for 0.8 of 40 960 Hz that is -16 384 Hz.
        EXPECT_NEAR(w.lowHz, std::isnan(s.lowHz) ? -s.band * rate / 2 : s.lowHz, 1e-6);
        // Computed for the view the workbench reports, the grid must be equal value for value, not
        // just close. A partial or outdated picture would fail here.
        const auto expected = RangeSpectrogram::compute(file, bench->shownView(), 0, {});
        ASSERT_TRUE(expected);
        EXPECT_EQ(view->grid().dbfs, expected->dbfs);
    }
}

TEST_F(RecordingWorkbenchTest, CursorReadoutAtAKnownPixel)
{
    openAndWait(hex);
    RecordingView* view = bench->view;
    const QRect plot = view->plotRect();
    // Frequency runs from -rate/2 at the left edge to +rate/2 at the right. The tone at +10 000 Hz
    // therefore lies at (10000 + 20480) / 40960 = 0.744 of the width.
    const int toneX = plot.left() + int((ToneOffset + rate / 2) / rate * plot.width());
    const int y = plot.top() + plot.height() / 4;
    QSignalSpy notes(bench.get(), &RecordingWorkbench::noteChanged);
    const struct {
        int x;
        bool tone;
    } cases[] = {{toneX, true}, {plot.left() + plot.width() / 4, false}};
    // The second case is a quarter of the way across, 10 240 Hz below the centre and far from the
    // tone, so the level there must be near the noise floor.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        const QPointF at(c.x, y);
        QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view, &move);
        ASSERT_FALSE(notes.isEmpty());
        // The last note is the one for this position. It is taken from the list, so in the next
        // round the emptiness check fails unless the new move sent a note itself.
        const QString note = notes.takeLast().at(0).toString();
        // Time runs downwards. The added 0.5 means that a pixel stands for its middle, not its
        // edge, in time as well as in frequency.
        const double seconds = (y - plot.top() + 0.5) / plot.height() * double(total) / rate;
        const double hz = CentreHz - rate / 2 + (c.x - plot.left() + 0.5) / plot.width() * rate;
        const QString place = QStringLiteral("%1 s, %2 MHz, ").arg(seconds, 0, 'f', 4).arg(hz / 1e6, 0, 'f', 6);
        ASSERT_TRUE(note.startsWith(place)) << note.toStdString() << " / " << place.toStdString();
        ASSERT_TRUE(note.endsWith(QStringLiteral(" dBFS")));
        // What remains after the place in front and the five characters of " dBFS" at the end is
        // the level. The tone may read up to 3 dB off -6, as its energy need not fall exactly on
        // one cell.
        const double dbfs = note.mid(place.size()).chopped(5).toDouble();
        if (c.tone)
            EXPECT_NEAR(dbfs, -6.0, 3) << note.toStdString();
        else
            EXPECT_LT(dbfs, -80);
    }
    // Ten pixels left of the plot there is no cell, and the readout must be empty rather than that
    // of the nearest one.
    const QPointF outside(plot.left() - 10, y);
    EXPECT_FALSE(view->readoutAt(outside));
}

TEST_F(RecordingWorkbenchTest, ColourRangeStartsRobustAndFollowsTheBoxes)
{
    openAndWait(wav);
    // Before the user touches the boxes they hold the levels derived from the grid shown. The
    // tolerance of 0.05 allows for a box rounding to one decimal.
    const auto [low, high] = SpectrogramImage::levels(bench->view->grid());
    EXPECT_NEAR(bench->lowLevel->value(), low, 0.05);
    EXPECT_NEAR(bench->highLevel->value(), high, 0.05);
    // A level chosen stays through the next picture.
    bench->lowLevel->setValue(-150);
    bench->highLevel->setValue(-10);
    // Zooming brings a new grid, from which levels could be derived afresh. The typed -150 and -10
    // must survive that.
    QTest::keyClick(bench->view, Qt::Key_Plus);
    ASSERT_TRUE(pictureOfWindow());
    EXPECT_EQ(bench->lowLevel->value(), -150);
    EXPECT_EQ(bench->highLevel->value(), -10);
}

}  // namespace

namespace {

// The selection typed into its boxes: from 0.2 s for 0.5 s, 2 kHz around the tone.
void typeSelection(RecordingWorkbench& bench)
{
    // The boxes have different units: start and length in seconds, centre in MHz, width in kHz.
    // The result runs from 0.2 s to 0.7 s and from 7.083 to 7.085 MHz. The cut and playing tests
    // repeat these numbers in samples and Hz, so a change here has to be made there too.
    bench.selectionStart->setValue(0.2);
    bench.selectionLength->setValue(0.5);
    bench.selectionCentre->setValue((CentreHz + ToneOffset) / 1e6);
    bench.selectionWidth->setValue(2.0);
}

TEST_F(RecordingWorkbenchTest, TypedSelectionIsTheBoxAndAShiftDragSelects)
{
    openAndWait(wav);
    typeSelection(*bench);
    ASSERT_TRUE(bench->view->selection());
    // The selection is kept in samples and in Hz from the centre, not in the units of the boxes:
    // here 8192 to 28672 samples and 9000 to 11000 Hz.
    const RecordingView::Window s = *bench->view->selection();
    EXPECT_NEAR(s.start, 0.2 * rate, 1e-6);
    EXPECT_NEAR(s.end, 0.7 * rate, 1e-6);
    EXPECT_NEAR(s.lowHz, ToneOffset - 1000, 1e-3);
    EXPECT_NEAR(s.highHz, ToneOffset + 1000, 1e-3);

    // A drag with Shift from a quarter to the middle of the picture, both ways.
    RecordingView* view = bench->view;
    const QRect plot = view->plotRect();
    const QPointF from(plot.left() + plot.width() / 4.0, plot.top() + plot.height() / 4.0);
    const QPointF to(plot.left() + plot.width() / 2.0, plot.top() + plot.height() / 2.0);
    // Shift is held through press, move and release, as it is what makes the drag select. On
    // release the button is no longer among the pressed ones, which is why the last call passes
    // NoButton.
    const auto send = [&](QEvent::Type type, const QPointF& at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton, buttons, Qt::ShiftModifier);
        QApplication::sendEvent(view, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    const RecordingView::Window dragged = *bench->view->selection();
    // A quarter to a half of the height gives total/4 to total/2 samples, and a quarter to a half
    // of the width gives -10 240 to 0 Hz. The boxes must follow the drag: 10.24 kHz wide and a
    // quarter of the recording long.
    EXPECT_NEAR(dragged.start, total / 4.0, 1);
    EXPECT_NEAR(dragged.end, total / 2.0, 1);
    EXPECT_NEAR(dragged.lowHz, -rate / 4, 1e-6);
    EXPECT_NEAR(dragged.highHz, 0, 1e-6);
    EXPECT_NEAR(bench->selectionLength->value(), total / 4.0 / rate, 1e-4);
    EXPECT_NEAR(bench->selectionWidth->value(), rate / 4 / 1e3, 1e-3);
    // Dragging selected, it did not move the window.
    EXPECT_EQ(view->window().start, 0);
}

TEST_F(RecordingWorkbenchTest, CutIsWhatTheEngineWritesForTheSelection)
{
    // The proposed name carries the values of the cut, not of its source: 2560 samples/s, a
    // sixteenth of 40 960, and 7 084 000 Hz, the centre of the selection. Just the plain 16-bit
    // WAV gets an extra "_16".
    const struct {
        RecordingOutput::Format format;
        const char* proposed;
        const char* compared;   // the file holding the samples
    } cases[] = {
        {RecordingOutput::Format::Wav, "File1_2560Spls_7084000Hz.WAV", "cut.WAV"},
        {RecordingOutput::Format::Wav16, "File1_2560Spls_7084000Hz_16.WAV", "cut.WAV"},
        {RecordingOutput::Format::Sigmf, "File1_2560Spls_7084000Hz.sigmf-meta", "cut.sigmf-data"},
        {RecordingOutput::Format::Sigmf16, "File1_2560Spls_7084000Hz.sigmf-meta", "cut.sigmf-data"},
    };
    openAndWait(wav);
    // Typed once for the four cuts, so writing a cut must leave the selection as it is.
    typeSelection(*bench);
    RecordingSamples source;
    ASSERT_TRUE(source.open(wav));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.proposed);
        QTemporaryDir out;
        // The target gets the ending of the proposed name but the stem "cut". For SigMF the dialog
        // names the metadata file, and the samples are then expected in the .sigmf-data file
        // beside it.
        const QString target = out.filePath(QStringLiteral("cut") + QString::fromLatin1(c.proposed).section(QLatin1Char('.'), -1).prepend(QLatin1Char('.')));
        prompts.files = {target};
        // The item is looked up by its stored format value, so the order of the entries in the
        // list does not matter.
        bench->cutFormat->setCurrentIndex(bench->cutFormat->findData(int(c.format)));
        bench->cutButton->click();
        ASSERT_TRUE(waitFor([&] { return !bench->cutting(); }, 20000));
        ASSERT_FALSE(prompts.saveDialogs.isEmpty());
        EXPECT_EQ(prompts.saveDialogs.last().fileName, QLatin1String(c.proposed));
        // The dialog must start in the folder of the recording that is open, not in that of the
        // cut before.
        EXPECT_EQ(prompts.saveDialogs.last().directory, dir.path());

        const QString expected = out.filePath(QStringLiteral("engine.") + QString::fromLatin1(c.proposed).section(QLatin1Char('.'), -1));
        PlacedFile primary(RecordingOutput::primaryName(expected, c.format));
        ASSERT_TRUE(primary.open());
        RecordingOutput::Settings settings;
        settings.format = c.format;
        // The same selection in the engine's terms: absolute centre in Hz, width in Hz, and first
        // and end sample, 8192 and 28672. It reads through a source of its own.
        const NarrowbandCut::Result direct = NarrowbandCut::write(source, CentreHz + ToneOffset, 2000, qint64(0.2 * rate),
                                                                  qint64(0.7 * rate), primary, settings);
        ASSERT_TRUE(direct.ok) << direct.error.toStdString();
        const QByteArray cut = contentOf(out.filePath(QLatin1String(c.compared)));
        // Without a lower limit on the size, two empty results would count as equal.
        EXPECT_GT(cut.size(), 1000);
        EXPECT_EQ(cut, contentOf(out.filePath(QString::fromLatin1(c.compared).replace(QStringLiteral("cut"), QStringLiteral("engine")))));
    }
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(RecordingWorkbenchTest, AnnotationsAreStoredSortedShownAndRemoved)
{
    openAndWait(sigmf);
    const struct {
        double start;
        const char* label;
    } added[] = {{0.5, "later"}, {0.1, "earlier"}};
    // The later annotation is added first, so the order found in the file must come from sorting
    // and not from the order of adding.
    for (const auto& a : added) {
        typeSelection(*bench);
        // This has to follow typeSelection, which would set the start back to 0.2 s. The length
        // stays at 0.5 s, so the annotations cover 0.5 to 1.0 s and 0.1 to 0.6 s.
        bench->selectionStart->setValue(a.start);
        bench->annotationLabel->setText(QLatin1String(a.label));
        bench->annotateButton->click();
    }
    // Read back from disk with a reader of its own, which shows that Annotate stored the
    // annotations right away and did not just keep them on the page.
    SigmfAnnotations stored;
    ASSERT_TRUE(stored.open(sigmf));
    const std::vector<SigmfAnnotation> read = stored.annotations();
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].label, QStringLiteral("earlier"));
    EXPECT_EQ(read[1].label, QStringLiteral("later"));
    EXPECT_EQ(read[0].sampleStart, qint64(std::floor(0.1 * rate)));
    // The start is rounded down and the end up, so the annotation covers the selection completely.
    // Here that is 24576 - 4096 = 20480 samples.
    EXPECT_EQ(read[0].sampleCount, qint64(std::ceil(0.6 * rate)) - qint64(std::floor(0.1 * rate)));
    // The file holds absolute frequencies, 7 083 000 and 7 085 000 Hz, whereas the selection in
    // the view is relative to the centre.
    EXPECT_NEAR(*read[0].freqLowerEdge, CentreHz + ToneOffset - 1000, 1e-3);
    EXPECT_NEAR(*read[0].freqUpperEdge, CentreHz + ToneOffset + 1000, 1e-3);
    ASSERT_EQ(bench->view->boxes().size(), 2u);
    EXPECT_EQ(bench->view->boxes()[0].label, QStringLiteral("earlier"));
    EXPECT_EQ(bench->annotationList->count(), 2);

    // Rows follow the sorted order, so row 0 is "earlier" although it was added second. Removing
    // must take that one out of the file and out of the picture.
    bench->annotationList->setCurrentRow(0);
    bench->removeAnnotationButton->click();
    ASSERT_TRUE(stored.open(sigmf));
    ASSERT_EQ(stored.annotations().size(), 1u);
    EXPECT_EQ(stored.annotations()[0].label, QStringLiteral("later"));
    EXPECT_EQ(bench->view->boxes().size(), 1u);
}

// Raw data has no metadata to take annotations; a SigMF recording takes them itself.
TEST_F(RecordingWorkbenchTest, AnnotatingIsOfferedOnlyWhereSigmfCanDescribeTheRecording)
{
    openAndWait(hex);
    EXPECT_FALSE(bench->annotateButton->isEnabled());
    // A disabled button has to say in its tooltip why it cannot be used.
    EXPECT_FALSE(bench->annotateButton->toolTip().isEmpty());
    openAndWait(sigmf);
    EXPECT_TRUE(bench->annotateButton->isEnabled());
}

// No SigMF type describes a 24-bit WAV: Annotate offers a 16-bit copy beside it, and with the
// user's Yes the copy is made, annotated and shown; a No changes nothing.
TEST_F(RecordingWorkbenchTest, A24BitWavIsAnnotatedThroughA16BitCopyWhenTheUserAgrees)
{
    // Content and folder listing are taken before the recording is opened, so a file left behind
    // by merely opening it would be noticed as well.
    const QByteArray original = contentOf(wav);
    const QStringList before = folderEntries(dir.path());
    const QString copy = dir.filePath(QStringLiteral("File1_%1Spls_7074000Hz_16.WAV").arg(qint64(rate)));
    openAndWait(wav);
    ASSERT_TRUE(bench->annotateButton->isEnabled());
    EXPECT_TRUE(bench->annotateButton->toolTip().contains(QStringLiteral("24-bit")));
    typeSelection(*bench);
    bench->annotationLabel->setText(QStringLiteral("tone"));

    // Answers are queued before the click, as the question is put while the click is handled.
    prompts.answers = {Prompts::Answer::No};
    bench->annotateButton->click();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown.at(0).text.contains(QFileInfo(copy).fileName())) << prompts.shown.at(0).text.toStdString();
    EXPECT_EQ(folderEntries(dir.path()), before);

    prompts.answers = {Prompts::Answer::Yes};
    bench->annotateButton->click();
    // After the Yes the page changes over to the copy. The three conditions together make sure
    // that the copy is open, its picture computed and its annotation listed before the test reads
    // any of it.
    ASSERT_TRUE(waitFor([&] { return bench->fileName() == copy && !bench->computing() && bench->annotationList->count() == 1; },
                        30000));
    EXPECT_EQ(contentOf(wav), original);
    SigmfAnnotations stored;
    ASSERT_TRUE(stored.open(copy)) << stored.errorString().toStdString();
    ASSERT_EQ(stored.annotations().size(), 1u);
    EXPECT_EQ(stored.annotations()[0].label, QStringLiteral("tone"));
    EXPECT_EQ(stored.annotations()[0].sampleStart, qint64(std::floor(0.2 * rate)));
    RecordingSamples original24, copy16;
    ASSERT_TRUE(original24.open(wav) && copy16.open(copy));
    // Narrowing the samples must not change how many there are, otherwise the annotation's sample
    // positions would point to another place in the copy.
    EXPECT_EQ(copy16.count(), original24.count());
    EXPECT_TRUE(bench->removeAnnotationButton->isEnabled());
}

}  // namespace

namespace {

// An audio output that keeps every sample it is given, or has no device at all.
class HeldAudio : public AudioOutput {
public:
    // With present set to false this fails and gives its reason through the pointer, which must
    // then be valid. The page is expected to show that text unchanged.
    bool start(double rate, QString* reason) override
    {
        if (!present) {
            *reason = QStringLiteral("No audio output on this machine.");
            return false;
        }
        startedAt = rate;
        return true;
    }
    qint64 write(const float* samples, qint64 count) override
    {
        // Taking fewer samples than offered is how a test plays a slow or blocked device. The
        // caller has to keep what was not taken and offer it again, as only the count returned is
        // stored.
        count = std::min(count, room);
        heard.insert(heard.end(), samples, samples + count);
        return count;
    }
    void stop() override { ++stops; }
    void setVolume(double volume) override { this->volume = volume; }
    // Whatever was accepted counts as played at once, so a play ends as soon as its last sample
    // has been taken, without waiting in real time.
    qint64 played() const override { return qint64(heard.size()); }

    bool present = true;
    qint64 room = std::numeric_limits<qint64>::max();   // taken per write
    double startedAt = 0;
    // A value that is no real volume, so a test can tell that setVolume was called.
    double volume = -1;
    int stops = 0;
    std::vector<float> heard;
};

// Compares the shape of two signals regardless of their loudness: 1 means equal up to a positive
// factor. Just the common length is compared, so callers check the sizes themselves. If either
// signal is empty or silent the result is NaN, and the EXPECT_GT on it fails.
double correlation(const std::vector<float>& a, const std::vector<float>& b)
{
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    return ab / std::sqrt(aa * bb);
}

// The selection (2 kHz around the tone) heard in each mode is what the demodulator makes of it,
// brought to a fixed peak.
TEST_F(RecordingWorkbenchTest, PlayingFeedsTheOutputTheDemodulatedSelection)
{
    // The carrier depends on the mode: USB takes the lower edge of the selection, LSB the upper
    // one and CW its centre. With the tone in the middle of 2 kHz, it lies 1 kHz from the carrier
    // in both sideband modes.
    const struct {
        Demodulator::Mode mode;
        double carrier;
    } cases[] = {
        {Demodulator::Mode::Usb, CentreHz + ToneOffset - 1000},
        {Demodulator::Mode::Lsb, CentreHz + ToneOffset + 1000},
        {Demodulator::Mode::Cw, CentreHz + ToneOffset},
    };
    openAndWait(wav);
    typeSelection(*bench);
    RecordingSamples source;
    ASSERT_TRUE(source.open(wav));
    for (const auto& c : cases) {
        SCOPED_TRACE(Demodulator::modeName(c.mode).toStdString());
        auto output = std::make_unique<HeldAudio>();
        // The workbench takes ownership, so this pointer is used until the next round hands over
        // another output.
        HeldAudio* held = output.get();
        bench->setAudioOutput(std::move(output));
        bench->listenMode->setCurrentIndex(bench->listenMode->findData(int(c.mode)));
        bench->playButton->click();
        ASSERT_TRUE(bench->playing());
        ASSERT_TRUE(waitFor([&] { return !bench->playing(); }, 20000));
        EXPECT_EQ(held->startedAt, Demodulator::AudioRate);
        EXPECT_DOUBLE_EQ(held->volume, 0.8);

        Demodulator demodulator(source, c.mode, c.carrier, 2000);
        demodulator.setSpan(qint64(0.2 * rate), qint64(0.7 * rate));
        // The buffer gets 100 samples more than foreseen and is then cut to what read() really
        // delivered, so a small excess would show in the size comparison.
        std::vector<float> expected(size_t(demodulator.expectedAudio() + 100));
        expected.resize(size_t(demodulator.read(expected.data(), qint64(expected.size()))));
        ASSERT_EQ(held->heard.size(), expected.size());
        EXPECT_GT(correlation(held->heard, expected), 0.999);
        // The correlation above is blind to loudness, so the level is checked on its own: the
        // highest sample must be near 0.7, whatever the level of the recording.
        const float peak = *std::max_element(held->heard.begin(), held->heard.end());
        EXPECT_NEAR(peak, 0.7f, 0.05f);
    }
}

TEST_F(RecordingWorkbenchTest, WithoutAnAudioOutputPlayingSaysSo)
{
    openAndWait(wav);
    typeSelection(*bench);
    auto output = std::make_unique<HeldAudio>();
    output->present = false;
    bench->setAudioOutput(std::move(output));
    QSignalSpy notes(bench.get(), &RecordingWorkbench::noteChanged);
    bench->playButton->click();
    EXPECT_FALSE(bench->playing());
    ASSERT_FALSE(notes.isEmpty());
    EXPECT_EQ(notes.last().at(0).toString(), QStringLiteral("No audio output on this machine."));
    // A play that could not start must leave the button ready for another try.
    EXPECT_EQ(bench->playButton->text(), QStringLiteral("Play"));
}

// A play is made a piece at a time as the output takes it: while the output takes nothing only
// a few seconds wait, and a play far longer than that is heard to its end.
TEST_F(RecordingWorkbenchTest, ALongPlayIsMadeAsItIsHeard)
{
    const int seconds = 12;
    const QString longWav = dir.filePath(QStringLiteral("long_40960Spls_7074000Hz.WAV"));
    {
        QByteArray frames(qsizetype(seconds) * 40960 * 8, '\0');
        auto* samples = reinterpret_cast<qint32*>(frames.data());
        // Fills both channels with repeatable noise-like values: the product wraps at 32 bits, the
        // shift keeps its top 20 bits, and subtracting 2^19 centres them, giving -524288 to
        // 524287.
        for (qsizetype i = 0; i < frames.size() / 4; ++i)
            samples[i] = qint32((quint32(i) * 2654435761u) >> 12) - (1 << 19);
        QFile file(longWav);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        PcmWavWriter writer(file, 40960, 32);
        ASSERT_TRUE(writer.begin() && writer.append(frames.constData(), frames.size()) && writer.finish());
    }
    openAndWait(longWav);
    auto output = std::make_unique<HeldAudio>();
    HeldAudio* held = output.get();
    // The output takes nothing at first, so whatever is demodulated has to wait in the workbench
    // and can be measured there.
    held->room = 0;
    bench->setAudioOutput(std::move(output));
    bench->selectionStart->setValue(0);
    bench->selectionLength->setValue(seconds);
    bench->selectionCentre->setValue(CentreHz / 1e6);
    bench->selectionWidth->setValue(3.0);
    bench->playButton->click();
    ASSERT_TRUE(bench->playing());
    const qint64 ahead = qint64(4 * Demodulator::AudioRate);
    ASSERT_TRUE(waitFor([&] { return bench->audioWaiting() >= ahead; }, 20000));
    // Gives the page time to go on producing, if it were to. After that at most five seconds may
    // be waiting, well below the twelve of the whole play.
    pumpFor(300);
    EXPECT_LE(bench->audioWaiting(), ahead + Demodulator::AudioRate);
    held->room = std::numeric_limits<qint64>::max();
    ASSERT_TRUE(waitFor([&] { return !bench->playing(); }, 20000));
    // Since no more than five seconds were ready, nearly twelve can be heard only if production
    // went on once the output took samples again. A tenth of a second may be missing.
    EXPECT_GT(double(held->heard.size()), (seconds - 0.1) * Demodulator::AudioRate);
}

TEST_F(RecordingWorkbenchTest, DoubleClickPlaysFromThatPointAndStopEnds)
{
    openAndWait(wav);
    auto output = std::make_unique<HeldAudio>();
    HeldAudio* held = output.get();
    held->room = 480;   // slower than it plays, so it is still playing when looked at
    bench->setAudioOutput(std::move(output));
    RecordingView* view = bench->view;
    const QRect plot = view->plotRect();
    const QPointF at(plot.left() + plot.width() * 0.75, plot.top() + plot.height() / 2.0);
    QMouseEvent click(QEvent::MouseButtonDblClick, at, view->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view, &click);
    ASSERT_TRUE(bench->playing());
    // The play line is read after the first samples have arrived, when a position exists.
    ASSERT_TRUE(waitFor([&] { return !held->heard.empty(); }, 20000));
    ASSERT_TRUE(view->playLine());
    // The click is at half the height, so the play starts at half the recording and the line must
    // not be above that; one sample is allowed for rounding.
    EXPECT_GE(*view->playLine(), total / 2.0 - 1);
    // The same button stops a running play. The line must disappear and the output must be told to
    // stop.
    bench->playButton->click();
    EXPECT_FALSE(bench->playing());
    EXPECT_FALSE(view->playLine());
    EXPECT_GE(held->stops, 1);
}

}  // namespace

namespace {

TEST_F(RecordingWorkbenchTest, FileOpenRecordingShowsItOnItsPageAndTheReadoutInTheStatusLine)
{
    MainWindow window(prompts, offline(), fastTiming());
    window.show();
    // Stands for the user's choice in the file dialog that the action opens.
    prompts.files = {hex};
    window.openRecordingAction->trigger();
    ASSERT_EQ(prompts.openDialogs.size(), 1);
    EXPECT_TRUE(prompts.openDialogs.at(0).filter.contains(QStringLiteral("*.sigmf-meta")));
    EXPECT_EQ(window.pageTabs->currentWidget(), window.recordingSheet);
    RecordingWorkbench* page = window.recordingWorkbench;
    ASSERT_TRUE(waitFor([&] { return page->shownComplete() && !page->computing(); }, 10000));
    EXPECT_TRUE(page->factsText().endsWith(QStringLiteral("raw .HEX"))) << page->factsText().toStdString();

    const QPointF at = QRectF(page->view->plotRect()).center();
    QMouseEvent move(QEvent::MouseMove, at, page->view->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(page->view, &move);
    // The status line must show the same words the view itself makes for that point, so the two
    // cannot drift apart.
    EXPECT_EQ(window.statusLine->text(), RecordingView::readoutText(*page->view->readoutAt(at)));
}

}  // namespace

namespace {

TEST_F(RecordingWorkbenchTest, ADoubleClickOnALocalRecordingOpensItOnTheRecordingPage)
{
    // The start folder is a static setting, so it is set before the window is built and reset
    // right after, to keep it from reaching windows of other tests.
    RecorderPage::setStartFolder(dir.path());
    MainWindow window(prompts, offline(), fastTiming());
    RecorderPage::setStartFolder({});
    window.show();
    const QList<QListWidgetItem*> items =
        window.recorderPage->folderFiles->findItems(QFileInfo(sigmf).fileName(), Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    // The signal is sent directly, which needs neither the page in front nor the item scrolled
    // into view.
    emit window.recorderPage->folderFiles->itemDoubleClicked(items.first());
    EXPECT_EQ(window.pageTabs->currentWidget(), window.recordingSheet);
    ASSERT_TRUE(waitFor([&] { return window.recordingWorkbench->shownComplete(); }, 10000));
    EXPECT_EQ(window.recordingWorkbench->fileName(), sigmf);
    EXPECT_TRUE(window.recordingWorkbench->factsText().endsWith(QStringLiteral("SigMF")));
}

// The cut is written in the format chosen on the Recorder page (and a choice here is the Recorder
// page's too), under the name and with the bytes `qvnlink-cli convert --freq` gives it.
TEST_F(RecordingWorkbenchTest, TheCutTakesTheRecorderPagesFormatAndIsTheCommandsCut)
{
    RecorderPage::setStartFolder(dir.path());
    MainWindow window(prompts, offline(), fastTiming());
    RecorderPage::setStartFolder({});
    RecordingWorkbench* page = window.recordingWorkbench;
    // The format is passed in both directions. The last change is made on the Recorder page, so
    // the cut below gets 16-bit SigMF without a choice on its own page.
    window.recorderPage->setFormat(RecordingOutput::Format::Wav16);
    EXPECT_EQ(page->format(), RecordingOutput::Format::Wav16);
    page->setFormat(RecordingOutput::Format::Sigmf);
    EXPECT_EQ(window.recorderPage->format(), RecordingOutput::Format::Sigmf);
    window.recorderPage->setFormat(RecordingOutput::Format::Sigmf16);

    page->openRecording(wav);
    ASSERT_TRUE(waitFor([&] { return page->shownComplete() && !page->computing(); }, 10000));
    typeSelection(*page);
    QTemporaryDir out;
    const QString base = QStringLiteral("File1_2560Spls_7084000Hz");
    prompts.files = {out.filePath(base + QStringLiteral(".sigmf-meta"))};
    page->cutButton->click();
    ASSERT_TRUE(waitFor([&] { return !page->cutting(); }, 20000));
    ASSERT_EQ(prompts.saveDialogs.size(), 1);
    EXPECT_EQ(prompts.saveDialogs.at(0).fileName, base + QStringLiteral(".sigmf-meta"));

    QTemporaryDir cliDir;
    // The same cut in the command's units: frequency and bandwidth in Hz, where the boxes take MHz
    // and kHz, and an end time of 0.7 s, where the box takes a length of 0.5 s.
    const CliRun cli = runCli({QStringLiteral("convert"), wav, QStringLiteral("--freq"), QStringLiteral("7084000"),
                               QStringLiteral("--bandwidth"), QStringLiteral("2000"), QStringLiteral("--from"),
                               QStringLiteral("0.2"), QStringLiteral("--to"), QStringLiteral("0.7"),
                               QStringLiteral("--format"), QStringLiteral("sigmf16"), QStringLiteral("--dir"),
                               cliDir.path()});
    ASSERT_EQ(cli.exitCode, 0) << cli.err.toStdString();
    // Samples and metadata must both match byte for byte. The command chose its file names itself,
    // so finding them under the proposed base name checks the naming too.
    for (const char* ending : {".sigmf-data", ".sigmf-meta"}) {
        const QByteArray cut = contentOf(out.filePath(base + QLatin1String(ending)));
        EXPECT_GT(cut.size(), 100) << ending;
        EXPECT_EQ(cut, contentOf(QDir(cliDir.path()).filePath(base + QLatin1String(ending)))) << ending;
    }
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.texts().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
