#pragma once

// The one contract every conversation with the device runs under and reports through, so that a
// page and the CLI drive any operation the same way.
//
// How an operation plugs in: derive from DeviceOperation, take what it works on in the
// constructor (or a setter), register the replies it owns (`link.replies().registerReply`) as
// members, and implement run() as named phases. Each phase talks to the device only through
// `exchange` (send and await a condition) or `send` and `await`; the answer arrives in the
// operation's own reply state (`awaiting_`, `reply_`, `finalText_`), written by its handlers and
// by the link's result words while it converses. Every run ends through `conclude`, which takes
// the same steps in the same order for all operations. A page connects busyChanged to the
// enabled state of its controls and progressChanged to its own progress controls; the CLI hands
// the operation to its one runner, which prints progress and maps the outcome to the exit code.

#include "link/DeviceLink.h"
#include "link/ReplyDispatcher.h"
#include "link/Wire.h"

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class DeviceOperation : public QObject, protected ReplyListener {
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
    // What the reply timer's end leaves as the final text.
    static const QString TimeoutText;   // "Timeout: Device doesn't respond!"
    // What a failed send shows.
    static const QString NotFoundText;  // "Access Point QVN3x not found!"

    explicit DeviceOperation(DeviceLink& link, QObject* parent = nullptr);
    ~DeviceOperation() override;

    // Runs the whole conversation and returns once its final box (if any) is closed.
    virtual Result run() = 0;

    bool busy() const { return busy_; }
    const Result& result() const { return result_; }
    const Progress& progress() const { return progress_; }
    DeviceLink& link() const { return link_; }
    // Gives up the exchange under way as the reply timer's end would (the device is taken to be
    // silent from now on).
    void giveUpWaiting() { replyTimedOut(); }
    // The conversation's reply state as far as it shows outside (tests, traces).
    qint32 lastReply() const { return reply_; }
    bool awaitingAnswer() const { return awaiting_; }
    const QTimer& replyTimer() const { return replyTimer_; }
    // Where a status line tells of success, a Done outcome shows no box: boxes are then left to
    // failures and questions. Off by default (the command line prints the box's text).
    void setSuccessBoxShown(bool shown) { successBoxShown_ = shown; }
    bool successBoxShown() const { return successBoxShown_; }
    // Where something above tells of failures together (a batch of files, at its end), a failure
    // shows no box of its own either. On by default.
    void setFailureBoxShown(bool shown) { failureBoxShown_ = shown; }
    bool failureBoxShown() const { return failureBoxShown_; }

signals:
    // Controls that would start something else are unusable while busy.
    void busyChanged(bool busy);
    void progressChanged(const DeviceOperation::Progress& progress);
    // The outcome is known; the box that shows its text (if any) comes next.
    void finished(const DeviceOperation::Result& result);

protected:
    // How an exchange or a wait ended.
    enum class Wait {
        Answered,   // the condition holds, or the device ended the exchange with a result word
        TimedOut,   // the reply timer ran out (`finalText_` is the timeout text)
        LinkLost,   // the connection dropped or a send failed; handled as a time-out
        Closing,    // the window closes: nobody is left to tell
    };
    // How the final text is shown.
    enum class Box { None, Information, Error };

    // Sends `request` and waits until `answered()` holds or the exchange ends otherwise (see
    // Wait). An answer is expected from the send on (`awaiting_`). Where `preSendMs` is given the
    // reply timer runs with it until the send replaces it with the reply interval; it only counts
    // when nothing could be sent.
    Wait exchange(const QByteArray& request, const std::function<bool()>& answered, int preSendMs = -1);
    // Waits for `answered()` without sending.
    Wait await(const std::function<bool()>& answered);
    // Sends without waiting; a written request restarts the reply timer with the reply interval,
    // a failed one gives the link up, ends the exchange and says so.
    DeviceLink::Sent send(const QByteArray& bytes);
    void armReplyTimer(int ms);
    void disarmReplyTimer();
    bool closing() const;

    // Answers counted against requests, for an operation whose every request gets one answer.
    // A request that expects its answer opens one expectation; each answer that comes takes it.
    // An answer that finds none open answers nothing that was asked (a device that answers
    // twice, or late): it is counted as unasked and never taken as the next request's answer.
    void expectAnswer() { answerExpected_ = true; }
    // True when a request was waiting for this answer; otherwise it is counted as unasked.
    bool takeAnswer();
    int unaskedAnswers() const { return unaskedAnswers_; }
    void resetAnswerCount();
    // Hands what the device has sent so far to the handlers now, with no request open, so that
    // a surplus answer already here meets no request before the next one goes out.
    void takeArrivedReplies();

    // The reply timer ran out, or the link dropped with an answer outstanding: the exchange ends
    // with the timeout text. Operations with timers of their own stop them here too.
    virtual void replyTimedOut();
    // A result word no feature owns; by default it becomes `reply_`, and a word that ends the
    // exchange ends the wait.
    void resultWord(qint32 code, bool endsWait) override;

    void setBusy(bool busy);
    void setProgress(qint64 done, qint64 total, const QString& phase, int percent);
    // The one ending: the reply timer stops, the link's words stop coming here, the result is
    // recorded and announced, its box shows (unless the window closes or `box` is None), and the
    // busy state ends once the box is closed. Returns the result for run() to return.
    Result conclude(Outcome outcome, const QString& text, Box box = Box::Information);

    DeviceLink& link_;
    // The reply state of this operation's conversation.
    bool awaiting_ = false;             // an answer is expected
    qint32 reply_ = Wire::NothingYet;   // the last result word, or the operation's own value
    QString finalText_;                 // the final text as it stands

private:
    void listen();
    void stopListening();

    QTimer replyTimer_;
    bool answerExpected_ = false;
    int unaskedAnswers_ = 0;
    bool timedOut_ = false;
    bool listening_ = false;
    bool busy_ = false;
    bool successBoxShown_ = true;
    bool failureBoxShown_ = true;
    Result result_;
    Progress progress_;
};

Q_DECLARE_METATYPE(DeviceOperation::Result)
Q_DECLARE_METATYPE(DeviceOperation::Progress)
