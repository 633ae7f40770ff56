#pragma once
// Text that another person or a web server chose (names, statuses, profile texts, team members,
// room and chat room names, chat lines, track names, messages that quote any of them) is shown
// as plain text, never as markup: Qt takes text that merely looks like markup as HTML, draws its
// tags and reads the local files its images name. Labels that may show such text are plain,
// tooltips and message boxes carry it escaped or plain, list rows and chat panes are plain by
// construction. Markup is only for texts the program writes itself.
#include <QMessageBox>
#include <QString>

class QLabel;

namespace qorsa::desktop {

// Makes `label` show whatever it is given as typed; returns it, for use where it is built.
QLabel* PlainLabel(QLabel* label);

// A tooltip that shows `text` as typed, line breaks kept.
QString PlainToolTip(const QString& text);

// A modal message box that shows `text` as typed; the button chosen.
QMessageBox::StandardButton
ShowPlainMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                 QMessageBox::StandardButtons buttons = QMessageBox::Ok);

} // namespace qorsa::desktop
