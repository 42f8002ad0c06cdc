#pragma once

#include <QApplication>
#include <QDialog>
#include <QDeadlineTimer>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

// Runs `act` on the modal widget as soon as one is up. Call it before the code that runs the
// modal loop; the poll runs inside that loop. `act` must close the dialog; if it does not (a
// failed assertion returned early), the dialog is rejected so that the test cannot hang.
inline void whenModal(std::function<void(QWidget*)> act, int deadlineMs = 10000)
{
    auto* poll = new QTimer;
    poll->setInterval(5);
    const QDeadlineTimer deadline(deadlineMs);
    QObject::connect(poll, &QTimer::timeout, [poll, deadline, act = std::move(act)]() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal && !deadline.hasExpired())
            return;
        poll->stop();
        poll->deleteLater();
        if (modal) {
            act(modal);
            if (QApplication::activeModalWidget() == modal) {
                ADD_FAILURE() << "the modal widget was left open";
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
            }
        } else {
            ADD_FAILURE() << "no modal widget came up";
        }
    });
    poll->start();
}
