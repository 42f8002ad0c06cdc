// Any 28 bytes as the text field of a list row: the row rules and the local file name must hold
// for all of them, and the name must stay one plain file directly inside the chosen folder.
#include "fuzz/FuzzCheck.h"
#include "recorder/FileListRow.h"
#include "recorder/LocalFileName.h"
#include "recorder/RecorderProtocol.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray field(reinterpret_cast<const char*>(data), qsizetype(std::min<size_t>(size, 28)));
    field.append(28 - field.size(), '\0');
    const QByteArray message = RecorderProtocol::listRowMessage(field);
    const auto view = RecorderProtocol::listRowField(
        reinterpret_cast<const quint8*>(message.constData()), int(message.size()));
    check(view.has_value());
    const FileListRow row = FileListRow::fromField(*view);
    check(row.text().size() <= 28);
    check(row.n() == 5 || row.n() == 6);
    check(row.kindCode().size() <= 2);

    const QString caption = row.conversionCaption();
    check(caption == FileListRow::WavCaption || caption == FileListRow::BmpCaption
          || caption == FileListRow::TxtCaption);
    if (!row.readable())
        check(caption == FileListRow::WavCaption);

    static const QString folder = QStringLiteral("/chosen/folder");
    const int rowIndex = size > 28 ? data[28] : 0;
    for (bool convert : {true, false}) {
        const QString path = buildLocalFileName(folder, rowIndex, row, convert);
        const QFileInfo info(path);
        check(info.path() == folder);
        const QString name = info.fileName();
        check(!name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')));
        check(name.startsWith(QLatin1String("File")));
        check(QDir::cleanPath(path).startsWith(folder + QLatin1Char('/')));
        for (const QChar c : name)
            check(c.category() != QChar::Other_Control && !QStringLiteral(":*?\"<>|,").contains(c));
    }
    return 0;
}
