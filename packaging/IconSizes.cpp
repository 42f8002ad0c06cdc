// Build-time helper: the program's icon in the sizes of the hicolor theme, scaled from the one
// picture the program carries, so the repository keeps a single file.
//   qvn_icon_sizes SOURCE.png OUTPUT_FOLDER SIZE...
// writes OUTPUT_FOLDER/<SIZE>x<SIZE>/apps/qvnlink.png for each size.

#include "files/PlacedFile.h"

#include <QDir>
#include <QImage>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s SOURCE.png OUTPUT_FOLDER SIZE...\n", argv[0]);
        return 2;
    }
    const QImage source(QString::fromLocal8Bit(argv[1]));
    if (source.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QDir output(QString::fromLocal8Bit(argv[2]));
    for (int i = 3; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size <= 0) {
            std::fprintf(stderr, "invalid size %s\n", argv[i]);
            return 2;
        }
        const QString folder = output.filePath(QStringLiteral("%1x%1/apps").arg(size));
        const QString name = QDir(folder).filePath(QStringLiteral("qvnlink.png"));
        const QImage scaled = source.size() == QSize(size, size)
                                  ? source
                                  : source.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        PlacedFile file(name);
        if (!QDir().mkpath(folder) || !file.open() || !scaled.save(&file, "PNG") || !file.commit()) {
            std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(name), qPrintable(file.errorText()));
            return 1;
        }
    }
    return 0;
}
