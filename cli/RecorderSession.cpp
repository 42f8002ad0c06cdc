/*
 * Opens the recorder's link and loads its list; connect() must succeed before link() or
 * loadList(), which dereference link_.
 */
#include "cli/RecorderSession.h"

#include "cli/OperationRunner.h"
#include "link/DeviceLink.h"
#include "recorder/FileListLoader.h"

RecorderSession::RecorderSession(CliContext& context) : context_(context) {}

// Defined here because unique_ptr needs the complete DeviceLink to delete it.
RecorderSession::~RecorderSession() = default;

bool RecorderSession::connect()
{
    link_ = context_.connect();
    if (!link_)
        return false;
    link_->replies().setRoutingTable(RoutingTable::Recorder);
    return true;
}

DeviceOperation::Result RecorderSession::loadList(QStringList& rows)
{
    FileListLoader loader(*link_);
    OperationRunner::run(context_, loader, OperationRunner::FinalText::Stderr);
    rows = loader.rows();
    // A single empty row means an empty list; clearing it lets callers trust rows.size().
    if (rows.size() == 1 && rows.first().isEmpty())
        rows.clear();
    return loader.result();
}
