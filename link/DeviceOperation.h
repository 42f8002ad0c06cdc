#pragma once

// The one contract every conversation with the device reports through, so that a page and the
// CLI drive any operation the same way.
//
// How an operation plugs in: derive from DeviceOperation, take what it works on in the
// constructor (or a setter), implement run(): check the link, set the reply state, send through
// the link, wait, and report with setBusy (around the part that must not be interrupted),
// setProgress (one figure: done of total, in a named phase, with the bar's percent), and finish
// (outcome and final text, before the final box; questions and boxes go through Prompts).
// A page connects busyChanged to the enabled state of its controls and progressChanged to its
// own progress controls; the CLI hands the operation to its one runner (cli/OperationRunner.h), which
// prints progress and maps the outcome to the exit code.

#include <QMetaType>
#include <QObject>
#include <QString>

class DeviceLink;

class DeviceOperation : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Done,      // the operation did what it was asked
        Failed,    // it began and ended any other way
        Refused,   // a check failed or a question was answered No; nothing was sent
    };
    struct Result {
        Outcome outcome = Outcome::Failed;
        QString text;   // the final text (what the last box shows); may be empty
    };
    struct Progress {
        qint64 done = 0;
        qint64 total = 0;   // 0: not known in this phase
        QString phase;      // "announcing", "erasing", "sending", "scanning", ...
        int percent = 0;    // the bar, by the operation's own rule
    };

    explicit DeviceOperation(DeviceLink& link, QObject* parent = nullptr);

    // Runs the whole conversation and returns once its final box (if any) is closed.
    virtual Result run() = 0;

    bool busy() const { return busy_; }
    const Result& result() const { return result_; }
    const Progress& progress() const { return progress_; }
    DeviceLink& link() const { return link_; }

signals:
    // Controls that would start something else are unusable while busy.
    void busyChanged(bool busy);
    void progressChanged(const DeviceOperation::Progress& progress);
    // The outcome is known; the box that shows its text (if any) comes next.
    void finished(const DeviceOperation::Result& result);

protected:
    void setBusy(bool busy);
    void setProgress(qint64 done, qint64 total, const QString& phase, int percent);
    // Records and announces the result; returns it for run() to return.
    Result finish(Outcome outcome, const QString& text);

    DeviceLink& link_;

private:
    bool busy_ = false;
    Result result_;
    Progress progress_;
};

Q_DECLARE_METATYPE(DeviceOperation::Result)
Q_DECLARE_METATYPE(DeviceOperation::Progress)
