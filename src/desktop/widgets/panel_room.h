#pragma once
// What a panel that opens among others measures of each control: whether a person presses or
// types on it (the others keep clear of it), and how small it may get when the panel is cut
// to make room.
#include <QSize>

class QWidget;

namespace qorsa::desktop {

// Buttons, drop-down lists, fields and spin boxes, and text boxes one types into.
bool IsPressedControl(const QWidget* control);

// A text keeps the room it needs, a face all the controls placed on it or what its layout
// needs; lists and panes give up part of their size and scroll the rest.
QSize LeastSizeOf(const QWidget* control);

} // namespace qorsa::desktop
