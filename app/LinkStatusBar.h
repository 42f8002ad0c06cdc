#pragma once

#include "link/DeviceOperation.h"

#include <QStatusBar>

class DeviceLink;
class QLabel;

// The line under the pages that says what the link is doing, in plain words: the address in
// use, whether it is connected, and after a connect or Synchronize that did not work, why and how
// to try again. It only shows text; it never asks anything.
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

    static QString connectedText(const QString& address);
    static QString notFoundText(const QString& what, const QString& failure);
    static QString lostText(const QString& address);
    static QString synchronizeFailedText(const QString& address, const QString& reason);

private:
    void setLine(const QString& line);
    QString address() const;

    DeviceLink& link_;
    QLabel* line_ = nullptr;
    bool wasConnected_ = false;
};
