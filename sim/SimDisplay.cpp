#include "sim/SimDisplay.h"

#include "display/ScanProtocol.h"
#include "link/Wire.h"
#include "sim/DemoScreen.h"
#include "sim/DeviceSimulator.h"

#include <algorithm>

namespace {

// The length word alone, for a frame whose length word travels ahead with the frame before it.
QByteArray lengthWordAhead(int payloadLength)
{
    return Wire::wordBytes(Wire::lengthWordFor(payloadLength));
}

}  // namespace

SimDisplay::SimDisplay(DeviceSimulator& sim) : sim_(sim)
{
    store(defaultScreen(), true);
    sim_.addCommand(ScanProtocol::ScanCode, ScanProtocol::ScanCommandLength, [this](const QByteArray& c) { startScan(c); });
}

QByteArray SimDisplay::defaultScreen()
{
    // Drawing it takes a while and every simulator starts with it; it is the same every time.
    static const QByteArray first = DemoScreen::pixels(0);
    return first;
}

QByteArray SimDisplay::screen() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return screen_;
}

void SimDisplay::setScreen(const QByteArray& pixels)
{
    store(pixels, false);
}

void SimDisplay::store(const QByteArray& pixels, bool demo)
{
    std::lock_guard<std::mutex> lock(mutex_);
    storeLocked(pixels, demo);
}

void SimDisplay::storeLocked(const QByteArray& pixels, bool demo)
{
    QByteArray fitted = pixels.left(Width * Height);
    fitted.append(QByteArray(Width * Height - fitted.size(), '\0'));
    // Columns are what the scan sends; kept column by column they are one copy each.
    QByteArray columns(Width * Height, '\0');
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            columns[x * Height + y] = fitted.at(y * Width + x);
    screen_ = fitted;
    columns_ = columns;
    demo_ = demo;
}

quint8 SimDisplay::pixel(int x, int y) const
{
    if (x < 0 || x >= Width || y < 0 || y >= Height)
        return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    return quint8(screen_.at(y * Width + x));
}

void SimDisplay::setStatus(quint8 status)
{
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = status;
}

void SimDisplay::setColumnWindow(int columns)
{
    std::lock_guard<std::mutex> lock(mutex_);
    window_ = std::max(1, columns);
}

void SimDisplay::setColumnLength(int k, int length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    lengths_[k] = length;
}

void SimDisplay::setColumnIndex(int k, int index)
{
    std::lock_guard<std::mutex> lock(mutex_);
    indices_[k] = index;
}

void SimDisplay::setSilentAfter(int k)
{
    std::lock_guard<std::mutex> lock(mutex_);
    silentAfter_ = k;
}

void SimDisplay::clearControls()
{
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = 0;
    window_ = 1;
    lengths_.clear();
    indices_.clear();
    silentAfter_ = -1;
}

SimDisplay::Snapshot SimDisplay::snapshot() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    Snapshot now;
    now.scanCommands = scanCommands_;
    now.lastScanCommand = lastCommand_;
    now.columnsSent = scan_.sent;
    now.acknowledgements = scan_.acknowledged;
    return now;
}

// ---------------------------------------------------------------------------------------------
// The scan, on the simulator thread

void SimDisplay::startScan(const QByteArray& command)
{
    // The demo screen moves on a little between scans; the first scan sees the screen as it
    // was at start, and a screen set from outside stays as it is. The next moment is drawn
    // beside the conversation (drawing takes longer than the device may keep the program
    // waiting) and shown by the first scan after it is ready.
    bool demo = false;
    bool moveOn = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        demo = demo_;
        moveOn = demo_ && scanCommands_ > 0;
    }
    if (moveOn && next_.valid() && next_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        const QByteArray pixels = next_.get();
        std::lock_guard<std::mutex> lock(mutex_);
        if (demo_) {
            ++demoFrame_;
            storeLocked(pixels, true);
        }
    }
    if (demo && !next_.valid()) {
        int frame = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            frame = demoFrame_ + 1;
        }
        next_ = std::async(std::launch::async, [frame] { return DemoScreen::pixels(frame); });
    }

    QByteArray out;
    bool accepted = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++scanCommands_;
        lastCommand_ = command;
        scan_ = Scan{};
        scan_.x = Wire::halfAt(command, 1);
        scan_.y = Wire::halfAt(command, 3);
        scan_.w = Wire::halfAt(command, 5);
        scan_.h = Wire::halfAt(command, 7);
        scan_.length = expectedColumnLength(scan_.h);
        out = Wire::frame(Wire::wordBytes(status_));
        accepted = status_ == 0;
        if (accepted) {
            if (lengthOfLocked(0) != scan_.length && scan_.w > 0)
                out += lengthWordAhead(lengthOfLocked(0));
            out += nextColumnsLocked();
        }
    }
    // The acknowledgements that follow are taken by the scan until a byte other than 0 comes.
    if (accepted)
        sim_.setStreamHandler([this](const QByteArray& buffered) { return takeAcknowledgements(buffered); });
    if (!sim_.silent())
        sim_.sendRaw(out);
}

int SimDisplay::takeAcknowledgements(const QByteArray& buffered)
{
    const auto firstOther = std::find_if(buffered.begin(), buffered.end(), [](char b) { return b != 0; });
    const int zeros = int(firstOther - buffered.begin());
    if (zeros == 0)
        return -1;   // a new command: the scan is over for the device
    QByteArray out;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        scan_.acknowledged += zeros;
        out = nextColumnsLocked();
    }
    if (!out.isEmpty() && !sim_.silent())
        sim_.sendRaw(out);
    return zeros;
}

QByteArray SimDisplay::nextColumnsLocked()
{
    QByteArray out;
    while (scan_.sent < scan_.w && scan_.sent < scan_.acknowledged + window_
           && (silentAfter_ < 0 || scan_.sent <= silentAfter_)) {
        appendColumnFrameLocked(out, scan_.sent);
        ++scan_.sent;
    }
    return out;
}

int SimDisplay::lengthOfLocked(int k) const
{
    const auto it = lengths_.find(k);
    return it != lengths_.end() ? it->second : scan_.length;
}

void SimDisplay::appendColumnFrameLocked(QByteArray& out, int k) const
{
    const int length = lengthOfLocked(k);
    const bool odd = length != scan_.length;
    const bool nextGoesOut = k + 1 < scan_.w && (silentAfter_ < 0 || k + 1 <= silentAfter_);
    const bool nextOdd = nextGoesOut && lengthOfLocked(k + 1) != scan_.length;

    // The payload: index, one pixel byte per row, filler; cut or lengthened to `length`.
    QByteArray payload(length, '\0');
    char* at = payload.data();
    const auto indexIt = indices_.find(k);
    const int index = indexIt != indices_.end() ? indexIt->second : k;
    const char header[2] = {char(index & 0xFF), char((index >> 8) & 0xFF)};
    for (int i = 0; i < std::min(length, 2); ++i)
        at[i] = header[i];
    // Rows below the screen stay 0.
    const int x = scan_.x + k;
    const int rows = std::min({scan_.h, length - 2, Height - scan_.y});
    if (x < Width && rows > 0) {
        const char* column = columns_.constData() + x * Height + scan_.y;
        std::copy(column, column + rows, at + 2);
    }

    // A frame of another length had its length word sent ahead with the frame before it.
    out += odd ? payload : Wire::frame(payload);
    if (nextOdd)
        out += lengthWordAhead(lengthOfLocked(k + 1));
}
