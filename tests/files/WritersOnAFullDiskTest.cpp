// Every writer of the program places its file: on a full disk (a failed write or final flush) it
// names the file and the system's reason and leaves the old file as it was, with no debris.

#include "display/BitmapWriter.h"
#include "recording/RecordingConverter.h"
#include "recording/RecordingOutput.h"
#include "slots/DemoSlots.h"
#include "slots/SlotFile.h"
#include "support/FileFault.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <functional>

namespace {

// A row of 810 pixels takes 2430 bytes, which is no multiple of four, so QImage pads each row to
// 2432. The single odd pixel keeps the picture from being one flat colour.
QImage picture()
{
    QImage image(810, 490, QImage::Format_RGB888);
    image.fill(QColor(10, 200, 30));
    image.setPixel(5, 5, 0xFF8000);
    return image;
}

// One row per writer, brought to a common form so that the same faults and checks run over them
// all. The folder is passed for a writer that needs an input file next to its output.
struct Writer {
    const char* name;
    const char* fileName;
    // Writes the file; returns the failure's text, empty on success.
    std::function<QString(const QString& path, const QString& folder)> write;
};

TEST(FullDisk, EveryWriterKeepsTheOldFileAndNamesTheFileAndTheReason)
{
    const Writer writers[] = {
        {"slot file", "slots.Mem",
         [](const QString& path, const QString&) {
             SlotImage image;
             image.replaceContent(demoSlotBytes());
             return saveSlotFile(path, image);
         }},
        {"bitmap", "copy.BMP", [](const QString& path, const QString&) { return writePictureFile(picture(), path); }},
        {"png", "copy.png", [](const QString& path, const QString&) { return writePictureFile(picture(), path); }},
        {"converted recording", "rec.WAV",
         [](const QString& path, const QString& folder) {
             // The input is created inside the writer, after the first listing was taken, which is
             // why in.HEX is removed from the second one.
             const QString in = writeFile(QDir(folder).filePath(QStringLiteral("in.HEX")), QByteArray(6 * 4096, '\x11'));
             return RecordingConverter(in, path, RecordFlags(0x40), false).run().error;
         }},
        {"recording", "block.WAV",
         [](const QString& path, const QString&) {
             PlacedFile file(path);
             if (!file.open())
                 return file.errorText();
             // Nothing here calls commit() on the file, yet the last check of the test expects it
             // to be replaced, so finish() has to do the placing.
             RecordingOutput output(file, {});
             const QByteArray frames(6 * 1000, '\x22');
             if (!output.begin(40960, 3) || !output.append(reinterpret_cast<const uchar*>(frames.constData()), frames.size())
                 || !output.finish())
                 return output.errorString();
             return QString();
         }},
    };
    using At = PlacedFile::Fault::At;
    // The limit of 1000 bytes is reached only by a writer that puts out more than that, so the
    // sample content of each row must stay large enough. The recording, for one, passes on 6000
    // bytes of frames.
    const struct {
        const char* name;
        PlacedFile::Fault fault;
    } faults[] = {
        {"full from the start", {At::Write, 0, ENOSPC}},
        {"full after 1000 bytes", {At::Write, 1000, ENOSPC}},
        {"the final flush fails", {At::Flush, 0, ENOSPC}},
    };
    const QByteArray old("the file as it was before");
    for (const Writer& writer : writers) {
        for (const auto& f : faults) {
            SCOPED_TRACE(testing::Message() << writer.name << ", " << f.name);
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            const QString path = writeFile(dir.filePath(QString::fromLatin1(writer.fileName)), old);
            // Hidden entries are included because PlacedFile's temporaries begin with a dot and
            // would otherwise go unnoticed.
            const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
            QString error;
            {
                // The fault lasts for this block only, so reading back the file and listing the
                // folder happen without it.
                const FileFault fault(f.fault);
                error = writer.write(path, dir.path());
            }
            EXPECT_EQ(error, QStringLiteral("Cannot write \"%1\": No space left on device").arg(path));
            EXPECT_EQ(contentOf(path), old);
            QStringList after = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
            after.removeAll(QStringLiteral("in.HEX"));
            EXPECT_EQ(after, before);
        }
        // The same writer with room on the disk replaces the file.
        QTemporaryDir dir;
        // This run shows that the failures above come from the fault and not from a writer that
        // never works.
        const QString path = writeFile(dir.filePath(QString::fromLatin1(writer.fileName)), old);
        EXPECT_EQ(writer.write(path, dir.path()), QString()) << writer.name;
        EXPECT_NE(contentOf(path), old) << writer.name;
    }
}

}  // namespace
