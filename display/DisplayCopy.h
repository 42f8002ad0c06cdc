#pragma once

#include "display/ScanArea.h"
#include "display/ScanPicture.h"
#include "link/Prompts.h"

#include <QObject>
#include <QRgb>

// What the "Display Copy" page keeps: the scan rectangle, the 810 x 490 picture and the frame
// colour. One of these is shared by everything that shows or fills the picture: the page, the
// command line, the column scan and the recorder's screen-picture records.
class DisplayCopy : public QObject {
    Q_OBJECT
public:
    explicit DisplayCopy(QObject* parent = nullptr);

    ScanArea& area() { return area_; }
    const ScanArea& area() const { return area_; }
    ScanPicture& picture() { return picture_; }
    const QImage& image() const { return picture_.image(); }
    // 0xRRGGBB, black at start.
    QRgb frameColor() const { return picture_.frameColor(); }

    // The frame fill: the box, (W + 10) x (H + 10) from the top-left corner, in the frame colour.
    // The rest of the picture keeps what an earlier, larger scan or fill left there.
    void fillFrame();
    // Makes `color` the frame colour and runs the frame fill with it.
    void setFrameColor(QRgb color);
    // The frame-colour swatch was clicked: the colour dialog, preset to the current colour. A
    // cancel changes nothing; a choice, even of the same colour, repaints the whole box.
    bool chooseFrameColor(Prompts& prompts);

    // File > Save on this page: the save dialog, then the whole picture as a bitmap (or as PNG
    // when the name ends in ".png"), replacing an existing file once the dialog has asked.
    // `dialog` is the save dialog's state, shared with the slot files; its extension, filter and
    // the name it offers (the picture saved last, never a slot file's) are set on every use. A
    // file that cannot be written is reported with the system's reason. True when written.
    bool save(Prompts& prompts, Prompts::FileDialog& dialog);

    // What the save dialog offers after `lastName`: its folder and extension, and a name not yet
    // taken ("screen1.png" -> "screen2.png", "bild.BMP" -> "bild2.BMP").
    static QString freshNameAfter(const QString& lastName);
    static const QString SaveDefaultExt;
    static const QString SaveFilter;

    // For whoever drew into the picture directly (a scan, a screen-picture record).
    void notifyPictureChanged() { emit pictureChanged(); }

signals:
    void pictureChanged();
    void frameColorChanged(QRgb color);

private:
    ScanArea area_;
    ScanPicture picture_;
    QString savedName_;   // the picture file chosen last
};
