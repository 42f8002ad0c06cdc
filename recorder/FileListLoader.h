#pragma once

#include "link/DeviceOperation.h"
#include "link/ReplyRoutes.h"

#include <QString>
#include <QStringList>

class DeviceLink;

// "Load List": asks the device's recorder for its file list and pulls it row by row, one request
// per row, until the device ends the list with a result word other than 0 and 85. The rows are
// kept exactly as the device sent them (list rows that come while no list loads are added too,
// as the device means them). Busy from the request until the final box is closed. Registers the
// list row in the link's recorder table for as long as it lives; the caller chooses that table.
class FileListLoader : public DeviceOperation {
    Q_OBJECT
public:
    static const QString LoadedText;         // "List loaded successfully!"
    static const QString NoConnectionText;   // "No connection available!"
    static const QString ErrorText;          // "Error on reading list!"
    static const QString Loading;            // the phase, as progress names it

    explicit FileListLoader(DeviceLink& link, QObject* parent = nullptr);

    // The whole list transfer; shows the final text in an information box unless quiet.
    Result run() override;
    // A reload nobody asked for (after an upload) ends without a box; the result still tells.
    void setQuiet(bool quiet) { quiet_ = quiet; }

    // The rows of the last list, in the order they came; one empty row before the first arrives.
    const QStringList& rows() const { return rows_; }
    int rowCount() const { return rows_.size(); }
    bool running() const { return running_; }

signals:
    // The rows were emptied to the one empty row the grid starts with.
    void rowsCleared();
    // Row `index` (from 0) got this text: the first row fills the empty one, later rows are added.
    void rowAdded(int index, const QString& text);

private:
    void takeRow(const quint8* reply, int available);

    QStringList rows_{QString()};
    bool running_ = false;
    bool quiet_ = false;
    ReplyRoutes::Registration rowRoute_;
};
