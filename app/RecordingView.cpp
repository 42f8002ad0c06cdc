/*
 * Shows a window onto a recording and turns the mouse, the wheel and the keys into a new window,
 * which passes through setWindow, where it is clamped and announced with windowChanged. The owner
 * answers with setGrid, whose grid is kept beside the window it was made for; recolour turns it
 * into an image, and paintEvent stretches that image to where its window lies now. Pixels become
 * samples and hertz in recordingPointAt, readoutAt and zoom, and placeOf goes the other way.
 * setRecording comes first, since the clamps rest on its count and rate.
 */
#include "app/RecordingView.h"

#include "recording/Colormap.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr int LeftAxis = 64;
constexpr int BottomAxis = 22;
constexpr int Margin = 6;
constexpr double SmallestSpan = 64;      // samples
constexpr double NarrowestBand = 10;     // Hz
constexpr double ZoomStep = 0.8;
constexpr double PanStep = 0.1;

// 1, 2 or 5 times a power of ten, so that about `wanted` steps fill `span`.
double tickStep(double span, int wanted)
{
    // For example a span of 3000000 over 7 steps gives raw 428571 and decade 100000; 1 and 2
    // decades are too short, so the step is 500000.
    const double raw = span / std::max(1, wanted);
    const double decade = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0}) {
        if (m * decade >= raw)
            return m * decade;
    }
    // Reached when raw is above 5 decades: 0.7 has the decade 0.1, and the step becomes 1.
    return 10 * decade;
}

// Digits after the point that tell neighbouring ticks apart: a step of 0.05 gives 1.3, rounded up
// to 2, and a step of 1 or more gives 0. The 1e-9 keeps a power of ten such as 0.01 at 2 when the
// logarithm comes out a hair too large.
int decimalsFor(double step)
{
    return std::max(0, int(std::ceil(-std::log10(step) - 1e-9)));
}

}  // namespace

RecordingView::RecordingView(QWidget* parent) : QWidget(parent)
{
    // Without tracking, move events come only while a button is down, and the readout under a
    // resting hand would stop.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(LeftAxis + 2 * Margin + 64, BottomAxis + 2 * Margin + 64);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// The count and the rate are stored before setSelection and fit, because both clamp against them.
void RecordingView::setRecording(qint64 count, double rate, double centreHz)
{
    count_ = count;
    rate_ = rate;
    centreHz_ = centreHz;
    grid_ = {};
    picture_ = {};
    boxes_.clear();
    setSelection(std::nullopt);
    // This emits windowChanged only if the window differs from the previous recording's, so a
    // caller cannot count on the signal to ask for the first picture.
    fit();
}

void RecordingView::fit()
{
    setWindow({0, double(count_), -rate_ / 2, rate_ / 2});
}

// A window that is too short or too long is resized about its own middle, then shifted inside the
// recording. Asked for samples 100 to 120, it takes a span of 64 and starts at 100 + (20 - 64) / 2
// = 78, ending at 142.
void RecordingView::setWindow(const Window& wanted)
{
    Window w = wanted;
    const double length = double(count_);
    // The inner min keeps the lower limit from passing the upper one in a recording shorter than
    // 64 samples, which std::clamp requires.
    const double span = std::clamp(w.end - w.start, std::min(SmallestSpan, length), length);
    w.start = std::clamp(w.start + (w.end - w.start - span) / 2, 0.0, length - span);
    w.end = w.start + span;
    const double band = std::clamp(w.highHz - w.lowHz, std::min(NarrowestBand, rate_), rate_);
    w.lowHz = std::clamp(w.lowHz + (w.highHz - w.lowHz - band) / 2, -rate_ / 2, rate_ / 2 - band);
    w.highHz = w.lowHz + band;
    // A drag or key press against an edge ends here, without a repaint or a request for a picture
    // already shown.
    if (w.start == window_.start && w.end == window_.end && w.lowHz == window_.lowHz && w.highHz == window_.highHz)
        return;
    window_ = w;
    update();
    emit windowChanged();
}

// Keeps the sample and the frequency under the anchor where they are. With samples 0 to 1000
// shown, an anchor a quarter down and a factor of 0.8, the anchor is sample 250 and the new window
// 50 to 850, in which 250 is again a quarter down. Near an edge setWindow shifts the result, and
// the anchor then moves.
void RecordingView::zoom(double timeFactor, double frequencyFactor, const QPointF& anchor)
{
    const QRect plot = plotRect();
    // A pointer over an axis counts as lying on the nearest edge of the plot.
    const double x = std::clamp((anchor.x() - plot.left()) / std::max(1, plot.width()), 0.0, 1.0);
    const double y = std::clamp((anchor.y() - plot.top()) / std::max(1, plot.height()), 0.0, 1.0);
    const Window& w = window_;
    const double at = w.start + y * (w.end - w.start);
    const double hz = w.lowHz + x * (w.highHz - w.lowHz);
    Window zoomed;
    zoomed.start = at - y * (w.end - w.start) * timeFactor;
    zoomed.end = zoomed.start + (w.end - w.start) * timeFactor;
    zoomed.lowHz = hz - x * (w.highHz - w.lowHz) * frequencyFactor;
    zoomed.highHz = zoomed.lowHz + (w.highHz - w.lowHz) * frequencyFactor;
    // Zooming out past the whole recording shows all of it, centred where it can be.
    if (zoomed.end - zoomed.start >= double(count_)) {
        zoomed.start = 0;
        zoomed.end = double(count_);
    }
    if (zoomed.highHz - zoomed.lowHz >= rate_) {
        zoomed.lowHz = -rate_ / 2;
        zoomed.highHz = rate_ / 2;
    }
    setWindow(zoomed);
}

void RecordingView::pan(double across, double down)
{
    setWindow(panned(window_, across, down));
}

// Positive shares move towards higher frequencies and later samples. Works on the window passed
// in, so that a drag can start from the window at the press and a key from the current one.
RecordingView::Window RecordingView::panned(Window w, double across, double down) const
{
    const double dt = down * (w.end - w.start);
    const double df = across * (w.highHz - w.lowHz);
    w.start += dt;
    w.end += dt;
    w.lowHz += df;
    w.highHz += df;
    // Held at the edges without shrinking.
    if (w.start < 0) {
        w.end -= w.start;
        w.start = 0;
    }
    if (w.end > double(count_)) {
        w.start -= w.end - double(count_);
        w.end = double(count_);
    }
    if (w.lowHz < -rate_ / 2) {
        w.highHz += -rate_ / 2 - w.lowHz;
        w.lowHz = -rate_ / 2;
    }
    if (w.highHz > rate_ / 2) {
        w.lowHz -= w.highHz - rate_ / 2;
        w.highHz = rate_ / 2;
    }
    return w;
}

// Emits selectionChanged even when nothing changed, so a listener that sets the selection again in
// its handler would loop.
void RecordingView::setSelection(const std::optional<Window>& wanted)
{
    std::optional<Window> selection = wanted;
    if (selection) {
        Window& w = *selection;
        w.start = std::clamp(w.start, 0.0, double(count_));
        // Clamped from the start already held, so an end before the start gives an empty selection
        // and not a reversed one.
        w.end = std::clamp(w.end, w.start, double(count_));
        w.lowHz = std::clamp(w.lowHz, -rate_ / 2, rate_ / 2);
        w.highHz = std::clamp(w.highHz, w.lowHz, rate_ / 2);
    }
    selection_ = selection;
    update();
    emit selectionChanged();
}

void RecordingView::setBoxes(std::vector<Box> boxes)
{
    boxes_ = std::move(boxes);
    update();
}

void RecordingView::setPlayLine(std::optional<double> sample)
{
    playLine_ = sample;
    update();
}

void RecordingView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPointF at = recordingPointAt(event->position());
    emit pointPicked(at.x(), at.y());
}

// The point's x carries the sample and its y the frequency, the reverse of the screen, where time
// runs down. Points outside the plot are held to its edge.
QPointF RecordingView::recordingPointAt(const QPointF& position) const
{
    const QRect plot = plotRect();
    const double x = std::clamp((position.x() - plot.left()) / plot.width(), 0.0, 1.0);
    const double y = std::clamp((position.y() - plot.top()) / plot.height(), 0.0, 1.0);
    return {window_.start + y * (window_.end - window_.start), window_.lowHz + x * (window_.highHz - window_.lowHz)};
}

void RecordingView::setGrid(const SpectrogramBuilder::Grid& grid, const Window& shown, float low, float high)
{
    grid_ = grid;
    gridWindow_ = shown;
    low_ = low;
    high_ = high;
    recolour();
}

// Recolours the kept grid, so moving the levels needs no new spectrum.
void RecordingView::setLevels(float low, float high)
{
    low_ = low;
    high_ = high;
    recolour();
}

void RecordingView::recolour()
{
    if (grid_.columns <= 0 || grid_.rows <= 0) {
        picture_ = {};
        update();
        return;
    }
    // Built on the first picture and shared by later ones.
    static const Colormap colours(Colormap::Scale::Viridis);
    picture_ = QImage(grid_.columns, grid_.rows, QImage::Format_RGB32);
    // The floor avoids a division by zero when the levels meet or cross. With levels -120 and 0, a
    // cell of -30 dBFS becomes 0.75 of the colour scale.
    const double span = std::max(1e-3f, high_ - low_);
    for (int r = 0; r < grid_.rows; ++r) {
        auto* line = reinterpret_cast<QRgb*>(picture_.scanLine(r));
        for (int c = 0; c < grid_.columns; ++c)
            line[c] = colours.colour((grid_.at(r, c) - low_) / span);
    }
    update();
}

// Held to at least one pixel each way, because other methods divide by its width and height.
QRect RecordingView::plotRect() const
{
    return QRect(LeftAxis, Margin, std::max(1, width() - LeftAxis - Margin),
                 std::max(1, height() - Margin - BottomAxis));
}

// Parts outside the window get a rectangle outside the plot, so callers clip. With samples 0 to
// 1000 on 500 pixels, a part from 250 to 750 starts 125 pixels down and is 250 high.
QRectF RecordingView::placeOf(const Window& part) const
{
    const QRect plot = plotRect();
    const Window& w = window_;
    const double xScale = plot.width() / (w.highHz - w.lowHz);
    const double yScale = plot.height() / (w.end - w.start);
    return QRectF(plot.left() + (part.lowHz - w.lowHz) * xScale, plot.top() + (part.start - w.start) * yScale,
                  (part.highHz - part.lowHz) * xScale, (part.end - part.start) * yScale);
}

std::optional<RecordingView::Readout> RecordingView::readoutAt(const QPointF& position) const
{
    const QRect plot = plotRect();
    if (count_ <= 0 || rate_ <= 0 || position.x() < plot.left() || position.y() < plot.top()
        || position.x() >= plot.left() + plot.width() || position.y() >= plot.top() + plot.height())
        return std::nullopt;
    // A pixel stands for its middle.
    const double x = (std::floor(position.x()) + 0.5 - plot.left()) / plot.width();
    const double y = (std::floor(position.y()) + 0.5 - plot.top()) / plot.height();
    const Window& w = window_;
    const double sample = w.start + y * (w.end - w.start);
    const double hz = w.lowHz + x * (w.highHz - w.lowHz);
    Readout readout;
    readout.seconds = sample / rate_;
    readout.hz = centreHz_ + hz;
    // Looked up through the grid's own window, since the picture may still be the one from before
    // a zoom. Where it does not reach, the level stays empty.
    if (grid_.columns > 0 && grid_.rows > 0) {
        const Window& g = gridWindow_;
        const double column = (hz - g.lowHz) / (g.highHz - g.lowHz) * grid_.columns;
        const double row = (sample - g.start) / (g.end - g.start) * grid_.rows;
        if (column >= 0 && column < grid_.columns && row >= 0 && row < grid_.rows)
            readout.dbfs = grid_.at(int(row), int(column));
    }
    return readout;
}

// For example "1.5000 s, 7.100000 MHz, -83.2 dBFS"; the level is left out where the readout has
// none.
QString RecordingView::readoutText(const Readout& readout)
{
    QString text = QStringLiteral("%1 s, %2 MHz").arg(readout.seconds, 0, 'f', 4).arg(readout.hz / 1e6, 0, 'f', 6);
    if (readout.dbfs)
        text += QStringLiteral(", %1 dBFS").arg(double(*readout.dbfs), 0, 'f', 1);
    return text;
}

// Painted from back to front: picture, boxes, selection, play line. The clip holds them to the
// plot and is lifted before the axes, whose labels lie outside it.
void RecordingView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const QRect plot = plotRect();
    painter.fillRect(plot, Qt::black);
    if (!picture_.isNull()) {
        painter.save();
        painter.setClipRect(plot);
        painter.drawImage(placeOf(gridWindow_), picture_);
        painter.restore();
    }
    painter.save();
    painter.setClipRect(plot);
    for (const Box& box : boxes_) {
        const QRectF place = placeOf(box.part);
        painter.setPen(QPen(QColor(255, 200, 0), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(place);
        painter.drawText(place.topLeft() + QPointF(3, painter.fontMetrics().ascent() + 1), box.label);
    }
    if (selection_) {
        painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
        painter.setBrush(QColor(255, 255, 255, 40));
        painter.drawRect(placeOf(*selection_));
    }
    if (playLine_) {
        // A part of no height gives the line's position through the same mapping as the boxes; a
        // sample outside the window falls to the clip.
        const double y = placeOf(Window{*playLine_, *playLine_, window_.lowHz, window_.highHz}).top();
        painter.setPen(QPen(Qt::red, 1));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    painter.restore();
    drawAxes(painter, plot);
}

void RecordingView::drawAxes(QPainter& painter, const QRect& plot) const
{
    if (count_ <= 0 || rate_ <= 0)
        return;
    painter.setPen(palette().windowText().color());
    // A one pixel outline is drawn a pixel beyond the rectangle's width and height, hence the -1.
    painter.drawRect(plot.adjusted(0, 0, -1, -1));
    const QFontMetrics metrics(painter.font());
    const Window& w = window_;

    const double fromHz = centreHz_ + w.lowHz;
    const double toHz = centreHz_ + w.highHz;
    // About one label per 110 pixels, so that neighbouring labels have room.
    const int across = std::max(2, plot.width() / 110);
    const double fStep = tickStep(toHz - fromHz, across);
    const int fDecimals = decimalsFor(fStep / 1e6);
    // Starts at the first multiple of the step inside the window: from 7.03 MHz with a step of
    // 0.05 MHz, the first tick is 7.05.
    for (double f = std::ceil(fromHz / fStep) * fStep; f <= toHz; f += fStep) {
        const int x = plot.left() + int((f - fromHz) / (toHz - fromHz) * plot.width());
        painter.drawLine(x, plot.bottom(), x, plot.bottom() + 4);
        const QString label = QString::number(f / 1e6, 'f', fDecimals);
        painter.drawText(x - metrics.horizontalAdvance(label) / 2, plot.bottom() + 4 + metrics.ascent(), label);
    }
    painter.drawText(plot.right() - metrics.horizontalAdvance(QStringLiteral("MHz")),
                     plot.bottom() + 4 + metrics.ascent(), QStringLiteral("MHz"));

    const double from = w.start / rate_;
    const double to = w.end / rate_;
    const int down = std::max(2, plot.height() / 50);
    const double tStep = tickStep(to - from, down);
    const int tDecimals = decimalsFor(tStep);
    for (double t = std::ceil(from / tStep) * tStep; t <= to; t += tStep) {
        const int y = plot.top() + int((t - from) / (to - from) * plot.height());
        painter.drawLine(plot.left() - 4, y, plot.left(), y);
        const QString label = QString::number(t, 'f', tDecimals) + QStringLiteral(" s");
        painter.drawText(plot.left() - 6 - metrics.horizontalAdvance(label), y + metrics.ascent() / 2, label);
    }
}

// The window stays the same, but the picture is made to the plot's size in pixels, so a new one is
// asked for.
void RecordingView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    emit windowChanged();
}

void RecordingView::wheelEvent(QWheelEvent* event)
{
    // A usual wheel notch is 120 units. One notch forward gives the factor 0.8, three give 0.512,
    // and one back gives 1.25.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0)
        return;
    const double factor = std::pow(ZoomStep, notches);
    const bool timeOnly = event->modifiers() & Qt::ShiftModifier;
    const bool frequencyOnly = event->modifiers() & Qt::ControlModifier;
    // Each modifier freezes the other axis with a factor of 1, so with both held nothing moves.
    zoom(frequencyOnly ? 1.0 : factor, timeOnly ? 1.0 : factor, event->position());
    event->accept();
}

void RecordingView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier)) {
        selectFrom_ = recordingPointAt(event->position());
        // Starts as an empty box, which replaces the former selection at the press.
        setSelection(Window{selectFrom_->x(), selectFrom_->x(), selectFrom_->y(), selectFrom_->y()});
    } else if (event->button() == Qt::LeftButton) {
        dragFrom_ = event->position();
        // The window at the press is kept, so each move is measured from there and rounding or
        // edge stops do not add up.
        dragWindow_ = window_;
    }
    setFocus();
}

void RecordingView::mouseMoveEvent(QMouseEvent* event)
{
    if (selectFrom_) {
        const QPointF to = recordingPointAt(event->position());
        // Sorted, so the box may be dragged in any direction.
        setSelection(Window{std::min(selectFrom_->x(), to.x()), std::max(selectFrom_->x(), to.x()),
                            std::min(selectFrom_->y(), to.y()), std::max(selectFrom_->y(), to.y())});
    } else if (dragFrom_) {
        const QRect plot = plotRect();
        const QPointF moved = event->position() - *dragFrom_;
        // The minus makes the picture follow the hand: 50 pixels to the right on a plot of 500
        // moves the window 0.1 of its band down.
        setWindow(panned(dragWindow_, -moved.x() / plot.width(), -moved.y() / plot.height()));
    }
    if (const auto readout = readoutAt(event->position()))
        emit cursorRead(readoutText(*readout));
}

// The release of any button ends both gestures.
void RecordingView::mouseReleaseEvent(QMouseEvent*)
{
    dragFrom_.reset();
    selectFrom_.reset();
}

void RecordingView::keyPressEvent(QKeyEvent* event)
{
    const QPointF middle = QRectF(plotRect()).center();
    switch (event->key()) {
    case Qt::Key_Left: pan(-PanStep, 0); break;
    case Qt::Key_Right: pan(PanStep, 0); break;
    case Qt::Key_Up: pan(0, -PanStep); break;
    case Qt::Key_Down: pan(0, PanStep); break;
    case Qt::Key_Plus:
    case Qt::Key_Equal: zoom(ZoomStep, ZoomStep, middle); break;
    // The inverse factor, so a step out undoes a step in unless a limit was met.
    case Qt::Key_Minus: zoom(1 / ZoomStep, 1 / ZoomStep, middle); break;
    case Qt::Key_Home: fit(); break;
    // Other keys go to the base class, and the return leaves its verdict on the event untouched.
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}
