#pragma once

#include "recording/SpectrogramBuilder.h"

#include <QImage>
#include <QWidget>

#include <optional>
#include <vector>

// The workbench's picture of a recording: frequency across (absolute, from the recording's
// centre), time down, axes on the left and below. It shows a window onto the recording that the
// mouse and the keys move: the wheel zooms around the pointer (both ways; with Ctrl only the
// frequency, with Shift only the time), a drag pans, the arrows pan, + and - zoom, Home fits; a
// drag with Shift held selects a box (a time span and a band). Annotations show as labelled boxes.
// It never computes a spectrum: it asks for the window it shows (windowChanged) and draws the
// grid it is given, placed where that grid's window lies in the one shown, so a zoom shows the
// old picture stretched at once until the new one comes.
class RecordingView : public QWidget {
    Q_OBJECT
public:
    // A part of the recording: samples [start, end) and the band [lowHz, highHz) from its 0 Hz.
    struct Window {
        double start = 0;
        double end = 0;
        double lowHz = 0;
        double highHz = 0;
    };
    struct Readout {
        double seconds = 0;
        double hz = 0;                 // absolute
        std::optional<float> dbfs;     // none where no picture covers the point yet
    };

    // An annotation as drawn.
    struct Box {
        Window part;
        QString label;
    };

    explicit RecordingView(QWidget* parent = nullptr);

    // A new recording: the whole of it in view, no picture yet.
    void setRecording(qint64 count, double rate, double centreHz);
    const Window& window() const { return window_; }
    // Kept inside the recording and no smaller than a few samples and a few hertz.
    void setWindow(const Window& window);
    void fit();
    // Zooms by `factor` (below 1: in) around the point at `anchor` (widget pixels).
    void zoom(double timeFactor, double frequencyFactor, const QPointF& anchor);
    // Moves by a share of the window's width and height.
    void pan(double across, double down);

    // The picture of `shown`, its colours from `low` to `high` dBFS.
    void setGrid(const SpectrogramBuilder::Grid& grid, const Window& shown, float low, float high);
    void setLevels(float low, float high);
    const SpectrogramBuilder::Grid& grid() const { return grid_; }

    // The selected box, kept inside the recording; none: nothing selected.
    const std::optional<Window>& selection() const { return selection_; }
    void setSelection(const std::optional<Window>& selection);
    void setBoxes(std::vector<Box> boxes);
    // The line across at the sample being heard; none: nothing plays.
    void setPlayLine(std::optional<double> sample);
    const std::optional<double>& playLine() const { return playLine_; }
    const std::vector<Box>& boxes() const { return boxes_; }

    // Where the cells go: the widget less its axes. One cell a pixel is asked for.
    QRect plotRect() const;
    std::optional<Readout> readoutAt(const QPointF& position) const;
    static QString readoutText(const Readout& readout);

signals:
    void windowChanged();
    void selectionChanged();
    // A double click: the sample and the frequency (from 0 Hz) there.
    void pointPicked(double sample, double hz);
    // The text of the readout under the mouse.
    void cursorRead(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void recolour();
    Window panned(Window w, double across, double down) const;
    // The sample and the frequency (from 0 Hz) at a point, held inside the window.
    QPointF recordingPointAt(const QPointF& position) const;
    QRectF placeOf(const Window& part) const;
    void drawAxes(QPainter& painter, const QRect& plot) const;

    qint64 count_ = 0;
    double rate_ = 0;
    double centreHz_ = 0;
    Window window_;
    SpectrogramBuilder::Grid grid_;
    Window gridWindow_;
    QImage picture_;
    float low_ = -120;
    float high_ = 0;
    std::optional<Window> selection_;
    std::vector<Box> boxes_;
    std::optional<double> playLine_;
    std::optional<QPointF> selectFrom_;   // sample, Hz
    std::optional<QPointF> dragFrom_;
    Window dragWindow_;
};
