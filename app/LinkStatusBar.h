#pragma once

#include "link/DeviceOperation.h"

#include <QList>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>

#include <functional>

class DeviceLink;
class QLabel;

// The line under the pages that says what the link is doing, in plain words: the address in
// use, whether it is connected, and after a connect or Synchronize that did not work, why and how
// to try again. On its right it names the operation that runs and, while the device stays silent,
// that the operation waits for an answer and how long it still waits. A page's note (what a
// selected cell holds, what went to the clipboard) takes the left part until the next one or a
// change of the link. It only shows text; it never asks anything.
class LinkStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit LinkStatusBar(DeviceLink& link, QWidget* parent = nullptr);

    // The link's state as the bar shows it.
    QString text() const;

    // A connect attempt ("start-up connect", "Find WLAN Connection") has returned.
    void connectAttempted(const QString& what);
    // Synchronize has ended; only a failure changes the line.
    void synchronizeFinished(const DeviceOperation::Result& result);
    // One line of why beside a box's text, e.g. which of "No connection or file available!" it was.
    void showCause(const QString& cause);
    // A page's note about what the user just did or chose.
    void showNote(const QString& note);

    // The operation's runs are shown under the name `name()` gives at its start.
    void watch(DeviceOperation& operation, std::function<QString()> name);
    // What the right part says: empty while nothing runs.
    QString operationText() const;
    // The name of the operation that runs (the innermost), empty while none runs.
    QString runningName() const { return running_.isEmpty() ? QString() : running_.last().name; }

signals:
    // The right part changed to `text` (empty: nothing runs).
    void operationShown(const QString& text);

public:
    static QString connectedText(const QString& address);
    static QString notFoundText(const QString& what, const QString& failure);
    static QString lostText(const QString& address);
    static QString synchronizeFailedText(const QString& address, const QString& reason);
    static QString runningText(const QString& name, const DeviceOperation::Progress& progress);
    static QString waitingText(const QString& name, int secondsLeft);
    // How long an exchange may stay unanswered before the bar says it waits: a moment for a
    // device that answers at once, a sixth of the reply interval at most.
    static int silenceBeforeNoticeMs(int replyIntervalMs);

private:
    void setLine(const QString& line);
    QString address() const;
    void showOperation();

    DeviceLink& link_;
    QLabel* line_ = nullptr;
    QLabel* operationLine_ = nullptr;
    bool wasConnected_ = false;
    // The operations that run, each with its name; the last is the innermost (one that started
    // inside another's wait), and the bar speaks of it.
    struct Running {
        QPointer<DeviceOperation> operation;
        QString name;
    };
    QList<Running> running_;
    // Looks at the running operation's reply timer while it runs.
    QTimer silenceCheck_;
};
