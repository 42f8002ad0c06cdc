/*
 * Accepts any text that parses as an int and leaves the range to the spin box, which clamps the
 * result.
 */
#include "app/SpinEdit.h"

SpinEdit::SpinEdit(QWidget* parent) : QSpinBox(parent)
{
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

QValidator::State SpinEdit::validate(QString& text, int&) const
{
    const QString typed = text.trimmed();
    if (typed.isEmpty() || typed == QLatin1String("-") || typed == QLatin1String("+"))
        return QValidator::Intermediate;
    bool ok = false;
    locale().toInt(typed, &ok);
    return ok ? QValidator::Acceptable : QValidator::Invalid;
}

int SpinEdit::valueFromText(const QString& text) const
{
    // The spin box clamps what this returns into the range.
    bool ok = false;
    const int typed = locale().toInt(text.trimmed(), &ok);
    // Text that is no number, such as a lone "-", yields the current value instead of 0.
    return ok ? typed : value();
}
