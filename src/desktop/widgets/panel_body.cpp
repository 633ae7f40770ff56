#include "desktop/widgets/panel_body.h"

#include "desktop/widgets/dialog_units.h"
#include "desktop/widgets/qorsa_base_dlg.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace qorsa::desktop {

QWidget* AddPanelBody(CQORSABaseDlg& panel, QSize templateSize) {
    auto* body = new QFrame(&panel);
    body->setObjectName(QStringLiteral("panelBody"));
    body->setFrameShape(QFrame::StyledPanel);
    body->setAutoFillBackground(true);
    body->setGeometry(0, DluY(14), templateSize.width(), templateSize.height() - 2 * DluY(14));
    body->lower();
    panel.RegisterControl(body, "Body", app::kStretchRightDown);
    return body;
}

namespace {

// Gives its page the whole width it has, less the scroll bar while the page is taller than the
// area; never scrolls sideways. (The stock resizable area widens a page whose height follows
// its width, a wrapped label's, past the vertical scroll bar and then scrolls it sideways.)
class CShortScrollArea : public QScrollArea {
public:
    explicit CShortScrollArea(QWidget* parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
    }

    // As tall as the page wants: the layout around it takes the room from larger ones first.
    QSize minimumSizeHint() const override {
        QSize least = QScrollArea::minimumSizeHint();
        if (widget() != nullptr) {
            least.setHeight(widget()->minimumSizeHint().height() + 2 * frameWidth());
        }
        return least;
    }

    void FitPage() {
        QWidget* page = widget();
        if (page == nullptr) {
            return;
        }
        const QSize room = maximumViewportSize();
        const auto heightAt = [page](int width) {
            const int least = page->minimumSizeHint().height();
            return page->hasHeightForWidth() ? std::max(least, page->heightForWidth(width)) : least;
        };
        int width = room.width();
        if (heightAt(width) > room.height()) {
            width -= verticalScrollBar()->sizeHint().width();
        }
        page->resize(width, std::max(heightAt(width), room.height()));
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        FitPage();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget() && event->type() == QEvent::LayoutRequest) {
            FitPage();
        }
        return QScrollArea::eventFilter(watched, event);
    }
};

} // namespace

QWidget* ScrollWhenShort(QWidget* page) {
    auto* area = new CShortScrollArea(page->parentWidget());
    area->setWidget(page);
    page->setAutoFillBackground(false);
    area->FitPage();
    // Also a focus that comes by a mnemonic or a click on a half-shown control.
    QObject::connect(qApp, &QApplication::focusChanged, area, [area, page](QWidget*, QWidget* now) {
        if (now != nullptr && page->isAncestorOf(now)) {
            area->ensureWidgetVisible(now);
        }
    });
    return area;
}

} // namespace qorsa::desktop
