#pragma once

#include "link/DeviceOperation.h"

#include <QElapsedTimer>
#include <QString>

// The CLI's one progress line on stderr, redrawn in place while stderr is a terminal and never
// written otherwise. Throttled: a terminal redrawn for every block would slow a transfer down; a
// new phase and the end show at once.
class ProgressPrinter {
public:
    ProgressPrinter();
    ~ProgressPrinter() { end(); }
    ProgressPrinter(const ProgressPrinter&) = delete;
    ProgressPrinter& operator=(const ProgressPrinter&) = delete;

    void show(const DeviceOperation::Progress& progress);
    // Ends the line so that what follows starts on a line of its own.
    void end();

    static QString lineFor(const DeviceOperation::Progress& progress);

private:
    void draw(const QString& line);

    bool terminal_ = false;
    bool shown_ = false;
    QString line_;
    QString pending_;   // held back by the throttle; drawn at the end
    QString phase_;
    QElapsedTimer sinceShown_;
};
