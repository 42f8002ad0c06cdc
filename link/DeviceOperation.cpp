#include "link/DeviceOperation.h"

DeviceOperation::DeviceOperation(DeviceLink& link, QObject* parent) : QObject(parent), link_(link)
{
    // Queued connections and signal spies carry the two structs by value.
    qRegisterMetaType<DeviceOperation::Result>();
    qRegisterMetaType<DeviceOperation::Progress>();
}

void DeviceOperation::setBusy(bool busy)
{
    busy_ = busy;
    emit busyChanged(busy);
}

void DeviceOperation::setProgress(qint64 done, qint64 total, const QString& phase, int percent)
{
    progress_ = Progress{done, total, phase, percent};
    emit progressChanged(progress_);
}

DeviceOperation::Result DeviceOperation::finish(Outcome outcome, const QString& text)
{
    result_ = Result{outcome, text};
    emit finished(result_);
    return result_;
}
