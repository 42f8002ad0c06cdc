// Headers, blocks and result words in any order, inside and outside a download, through the
// link's recorder table: nothing may be written outside the chosen folder, nothing but the
// download's own file (or nothing) inside it, and no handler may read past its frame (every
// frame lives in a buffer of exactly its size, so the address sanitizer sees any such read).
//
// Input: byte 0 chooses the row's kind and the conversion; then frames, each a 16-bit length
// (4..8200) and that many bytes. The first half of the frames comes before the download, the rest
// while it waits.
#include "fuzz/FuzzCheck.h"
#include "display/DisplayCopy.h"
#include "link/DeviceLink.h"
#include "link/Prompts.h"
#include "recorder/FileDownload.h"
#include "sim/DeviceSimulator.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

class YesPrompts : public Prompts {
public:
    Answer message(const QString&, Icon, Buttons buttons) override
    {
        return buttons == Buttons::Ok ? Answer::Ok : Answer::Yes;
    }
    std::optional<QString> openFile(const FileDialog&) override { return std::nullopt; }
    std::optional<QString> saveFile(const FileDialog&) override { return std::nullopt; }
    std::optional<quint32> chooseColor(quint32) override { return std::nullopt; }
};

struct World {
    World()
    {
        static int argc = 1;
        static char name[] = "recorder_table_fuzz";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QCoreApplication>(argc, argv);
        sim.setSilent(true);   // takes the commands, answers nothing: the frames are ours
        check(sim.start());
        link = std::make_unique<DeviceLink>(ConnectionSettings{QStringLiteral("127.0.0.1"), sim.port()}, Timing(),
                                            prompts);
        link->connectAtStart();
        check(link->linkIndicator());
        link->replies().setRoutingTable(RoutingTable::Recorder);
        download = std::make_unique<FileDownload>(*link, copy);
        check(root.isValid());
        check(QDir(root.path()).mkdir(QStringLiteral("chosen")));
        folder = QDir(root.path()).filePath(QStringLiteral("chosen"));
    }

    std::unique_ptr<QCoreApplication> app;
    DeviceSimulator sim;
    YesPrompts prompts;
    std::unique_ptr<DeviceLink> link;
    DisplayCopy copy;
    std::unique_ptr<FileDownload> download;
    QTemporaryDir root;
    QString folder;
};

const char* const Rows[] = {
    "   1 A      56    7,074,000", "   2 B1     92   14,074,000", "   3 S     400            0",
    "   4 T       0            0", "   5 D      13 ../../x",       "10000 B3 1234567 /etc/passwd",
};

void feed(DeviceLink& link, const std::vector<std::vector<quint8>>& frames)
{
    for (const std::vector<quint8>& frame : frames) {
        // A heap buffer of exactly the frame's size.
        std::unique_ptr<quint8[]> exact(new quint8[frame.size()]);
        std::copy(frame.begin(), frame.end(), exact.get());
        link.replies().handleFrame(exact.get(), int(frame.size()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World world;
    if (size < 1)
        return 0;
    const quint8 choice = data[0];
    std::vector<std::vector<quint8>> frames;
    size_t at = 1;
    while (at + 2 <= size && frames.size() < 64) {
        const size_t length = std::min<size_t>(std::max<size_t>(size_t(data[at] | data[at + 1] << 8), 4), 8200);
        at += 2;
        if (at + length > size)
            break;
        frames.emplace_back(data + at, data + at + length);
        at += length;
    }
    const size_t half = frames.size() / 2;
    const std::vector<std::vector<quint8>> before(frames.begin(), frames.begin() + qsizetype(half));
    const std::vector<std::vector<quint8>> during(frames.begin() + qsizetype(half), frames.end());

    DeviceLink& link = *world.link;
    feed(link, before);

    FileDownload::Request request;
    request.rowIndex = choice % 7;
    request.rowText = QString::fromLatin1(Rows[(choice >> 3) % 6]);
    request.folder = world.folder;
    request.convert = (choice & 0x40) != 0;
    request.swap = (choice & 0x80) != 0;
    request.pictureToFile = (choice & 0x20) != 0;
    world.download->setRequest(request);
    // The frames arrive while the download waits; then the device falls silent.
    QTimer::singleShot(0, &link, [&link, during] {
        feed(link, during);
        QTimer::singleShot(0, &link, [] { world.download->giveUpWaiting(); });
    });
    world.download->run();
    QCoreApplication::processEvents();

    // Only the chosen folder beside it, and in it at most the download's own file.
    check(QDir(world.root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
          == QStringList{QStringLiteral("chosen")});
    const QStringList inside =
        QDir(world.folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    check(inside.size() <= 1);
    if (!inside.isEmpty()) {
        check(QDir(world.folder).filePath(inside.first()) == world.download->writtenPath());
        check(inside.first().startsWith(QStringLiteral("File")));
        QFile::remove(world.download->writtenPath());
    }
    return 0;
}
