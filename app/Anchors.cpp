/*
 * Places tied widgets by adding a share of the form's extra size to the geometry each had when
 * tied. A resize of the form reaches apply through the event filter, and tie calls it as well. Tie
 * a widget while it sits at its designed place, because whatever geometry it has then becomes the
 * base of later placements.
 */
#include "app/Anchors.h"

#include <QEvent>
#include <QWidget>

#include <cmath>

Anchors::Anchors(QWidget* form, QSize designed) : QObject(form), form_(form), designed_(designed)
{
    form_->setMinimumSize(designed_);
    form_->installEventFilter(this);
}

void Anchors::tie(QWidget* widget, Edges edges)
{
    Share share;
    if (edges.testFlag(Right))
        (edges.testFlag(Left) ? share.growX : share.moveX) = 1;
    if (edges.testFlag(Bottom))
        (edges.testFlag(Top) ? share.growY : share.moveY) = 1;
    tie(widget, share);
}

void Anchors::tie(QWidget* widget, Share share)
{
    ties_.append(Tie{widget, widget->geometry(), share});
    apply();
}

void Anchors::apply()
{
    // Positions are computed afresh from the designed geometry, so rounding does not add up over
    // many resizes: a share of 0.5 with 5 pixels of growth gives 3.
    const int dx = std::max(0, form_->width() - designed_.width());
    const int dy = std::max(0, form_->height() - designed_.height());
    const auto part = [](double share, int growth) { return int(std::lround(share * growth)); };
    for (const Tie& tie : ties_) {
        const QRect& d = tie.designed;
        tie.widget->setGeometry(d.x() + part(tie.share.moveX, dx), d.y() + part(tie.share.moveY, dy),
                                d.width() + part(tie.share.growX, dx), d.height() + part(tie.share.growY, dy));
    }
}

bool Anchors::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == form_ && event->type() == QEvent::Resize)
        apply();
    return QObject::eventFilter(watched, event);
}
