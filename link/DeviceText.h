#pragma once

#include <QString>
#include <QStringView>

// Text the device sends (list rows, slot names) on its way to a terminal. The device may send any
// byte; a control byte written raw could move the cursor, change colours or start a line that
// looks like another row. Every control character is therefore written as a visible escape, the
// same way everywhere: TAB, LF and CR as \t, \n and \r, a backslash as \\ (so an escape is never
// ambiguous), and every other control character (U+0000 to U+001F, U+007F, U+0080 to U+009F)
// as \xHH. All other characters pass unchanged.
QString escapedDeviceText(QStringView text);
