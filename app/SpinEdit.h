#pragma once

#include <QSpinBox>

// A spin box that takes whatever whole number is typed, as the device tools' spin edits do: a
// number outside the range counts as the nearest bound at once (so the change handlers see the
// clamped value), and the field shows that bound once it loses the focus. A plain QSpinBox
// would refuse the keystroke instead, turning a typed 900 into 90.
class SpinEdit : public QSpinBox {
    Q_OBJECT
public:
    explicit SpinEdit(QWidget* parent = nullptr);

protected:
    QValidator::State validate(QString& text, int& pos) const override;
    int valueFromText(const QString& text) const override;
};
