#pragma once

#include "cli/CliContext.h"
#include "link/DeviceOperation.h"

#include <QStringList>

#include <memory>

class DeviceLink;

// What the recorder's commands share: the link routed by the recorder table and the list loaded
// through the same operation as "Load List". Their operations report through OperationRunner
// with the final text on stderr: stdout carries only what the command produces.
class RecorderSession {
public:
    explicit RecorderSession(CliContext& context);
    ~RecorderSession();

    // Connects; false (already reported) when the device cannot be reached.
    bool connect();
    DeviceLink& link() { return *link_; }

    // Loads the list. Its final text goes to stderr. The rows as sent; none for an empty list.
    DeviceOperation::Result loadList(QStringList& rows);

private:
    CliContext& context_;
    std::unique_ptr<DeviceLink> link_;
};
