/*
 * Gives the application one palette and style sheet, and answers colour questions in Qt's colour
 * type. Readable and Contrast convert their colours and leave the arithmetic to the common
 * contrast functions, so widgets and core code judge by the same measure.
 */
#include "desktop/widgets/shell_style.h"

#include "core/common/colour_contrast.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace qorsa::desktop {
namespace {

// Alpha is dropped: both colours are judged as if opaque.
common::Rgb ToRgb(const QColor& c) {
    return {c.red(), c.green(), c.blue()};
}

} // namespace

QColor Readable(const QColor& text, const QColor& ground) {
    const common::Rgb readable = common::ReadableOn(ToRgb(text), ToRgb(ground));
    return QColor(readable.r, readable.g, readable.b);
}

double Contrast(const QColor& a, const QColor& b) {
    return common::ContrastRatio(ToRgb(a), ToRgb(b));
}


void ApplyShellStyle(QApplication& app) {
    // A null result leaves the current style in place; otherwise the application takes ownership
    // of the new one.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        app.setStyle(fusion);
    }
    QPalette p;
    p.setColor(QPalette::Window, QColor(0xe6, 0xeb, 0xf2));
    p.setColor(QPalette::WindowText, QColor(0x1b, 0x26, 0x33));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(0xf1, 0xf4, 0xf8));
    p.setColor(QPalette::Button, QColor(0xdc, 0xe3, 0xec));
    p.setColor(QPalette::ButtonText, QColor(0x1b, 0x26, 0x33));
    p.setColor(QPalette::Text, QColor(0x1b, 0x26, 0x33));
    p.setColor(QPalette::Highlight, QColor(0x4f, 0x74, 0xa8));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(0xff, 0xfb, 0xe6));
    p.setColor(QPalette::ToolTipText, Qt::black);
    // The colours above are set for every state; a disabled control must look it.
    const QColor disabledText(0x7a, 0x84, 0x92);
    // These must come after the calls above: setColor without a group writes all groups and would
    // overwrite the disabled colours.
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
        p.setColor(QPalette::Disabled, role, disabledText);
    }
    p.setColor(QPalette::Disabled, QPalette::Base, QColor(0xf0, 0xf3, 0xf7));
    app.setPalette(p);
    // Labels are made transparent so that the panel's gradient shows through behind their text.
    app.setStyleSheet(QStringLiteral(
        "QFrame#panelBody { border: 1px solid #7d93b0; border-top: none; border-bottom: none;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #eef2f7, stop:1 #d9e1eb); }"
        "QFrame#panelBody QLabel, QLabel { background: transparent; }"));
}

} // namespace qorsa::desktop
