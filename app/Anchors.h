#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>

class QWidget;

// Keeps a form's controls at their designed places while the form grows: each control is tied to
// the left or right edge and to the top or bottom edge of its parent, and a control tied to both
// edges of a direction stretches with it. The designed size is the form's minimum; below it
// nothing moves (the window scrolls instead).
class Anchors : public QObject {
    Q_OBJECT
public:
    enum Edge { Left = 1, Top = 2, Right = 4, Bottom = 8, All = Left | Top | Right | Bottom };
    Q_DECLARE_FLAGS(Edges, Edge)

    // How a control follows the form's growth (dx, dy beyond the designed size): it moves by
    // moveX * dx and moveY * dy and grows by growX * dx and growY * dy.
    struct Share {
        double moveX = 0, moveY = 0, growX = 0, growY = 0;
    };

    // `designed`: what the form measures with every control at its designed place; it becomes
    // the form's minimum size.
    Anchors(QWidget* form, QSize designed);

    // `widget` (a child of the form) keeps its current geometry as its designed one.
    void tie(QWidget* widget, Edges edges);
    void tie(QWidget* widget, Share share);

    QSize designed() const { return designed_; }
    // Puts every tied control where the form's current size wants it.
    void apply();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Tie {
        QWidget* widget;
        QRect designed;
        Share share;
    };
    QWidget* form_;
    QSize designed_;
    QList<Tie> ties_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Anchors::Edges)
