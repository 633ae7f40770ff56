// Where the windows stand and how they look after a person's clicks, on the real lobby server:
// every window inside the screen, a press on a covered panel bringing it to the front, a closed
// panel leaving nothing of itself behind, the news and the kept chat lines readable on their
// ground. ctest runs these once more at QT_SCALE_FACTOR=2 on a 1280 x 1024 screen.
#include "every_window_fixture.h"

#include "desktop/widgets/fade_out_wnd.h"
#include "desktop/widgets/mouse_button.h"
#include "desktop/widgets/news_ticker.h"
#include "desktop/widgets/popup_button.h"
#include "desktop/widgets/qorsa_rich_edit.h"
#include "desktop/widgets/shell_style.h"
#include "desktop/windows/chat/chat_dlg.h"
#include "desktop/windows/shell/qorsa_main_dlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTextEdit>
#include <QWindow>

namespace qorsa::desktop::test {
namespace {

std::string Describe(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           "x" + std::to_string(r.height());
}

// The panel drawn at `point` of the main window (the topmost), or null.
CQORSABaseDlg* PanelAt(QWidget& main, QPoint point) {
    for (QWidget* w = main.childAt(point); w != nullptr && w != &main; w = w->parentWidget()) {
        if (auto* panel = qobject_cast<CQORSABaseDlg*>(w)) {
            return panel;
        }
    }
    return nullptr;
}

// A point of `lower` that `upper` covers, and one of `lower` that nothing covers; in the main
// window's coordinates. Both inside the panels' shapes.
std::optional<std::pair<QPoint, QPoint>> CoveredAndFree(QWidget& main, CQORSABaseDlg& lower,
                                                        CQORSABaseDlg& upper) {
    const QRegion lowerShape = lower.mask().translated(lower.pos());
    const QRegion upperShape = upper.mask().translated(upper.pos());
    const QRegion covered = lowerShape.intersected(upperShape);
    if (covered.isEmpty()) {
        return std::nullopt;
    }
    // Its title strip where it shows, else a spot of its face that is no button (a press on its
    // close button would close it instead).
    std::vector<QPoint> spots;
    if (lower.TitleStrip() != nullptr) {
        const QRect strip = lower.TitleStrip()->geometry().translated(lower.pos());
        spots.push_back(strip.center());
        spots.push_back(strip.topLeft() + QPoint(4, strip.height() / 2));
    }
    for (const QRect& r : lowerShape.subtracted(upperShape)) {
        spots.push_back(r.center());
    }
    for (const QPoint& free : spots) {
        QWidget* at = main.childAt(free);
        const bool button = qobject_cast<QAbstractButton*>(at) != nullptr &&
                            at != static_cast<QWidget*>(lower.TitleStrip());
        if (PanelAt(main, free) == &lower && !button) {
            return std::make_pair(covered.begin()->center(), free);
        }
    }
    return std::nullopt;
}

// What the main window shows on the screen now: its backing store, as the platform holds it.
int FadingPictures(QWidget& main) {
    int shown = 0;
    for (const CFadeOutWnd* fade : main.findChildren<CFadeOutWnd*>()) {
        shown += fade->isVisible() ? 1 : 0;
    }
    return shown;
}

QImage OnScreen(QWidget& main) {
    return main.windowHandle()
        ->screen()
        ->grabWindow(main.winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The panel of `button`, opened as a person opens it from the menu when it is closed; null when
// it did not open.
CQORSABaseDlg* OpenFromMenu(CQORSAMainDlg& menu, CPopupButton* button) {
    if (!button->IsOpen()) {
        if (!menu.Owner()->IsOpen()) {
            menu.Owner()->click();
        }
        button->click();
    }
    return button->IsOpen() ? button->Panel() : nullptr;
}

TEST_F(EveryWindowTest, EveryWindowLiesInsideTheScreensWorkArea) {
    const QRect area = m_main->screen()->availableGeometry();
    const qreal scale = m_main->devicePixelRatioF();
    VisitEveryWindow([&](const std::string& name, QWidget& window) {
        const QRect place(window.mapToGlobal(QPoint(0, 0)), window.size());
        EXPECT_TRUE(area.contains(place)) << name << " at " << Describe(place) << " on "
                                          << Describe(area) << " at scale " << scale;
    });
}

TEST_F(EveryWindowTest, APressOnACoveredPanelBringsItAboveTheOthers) {
    CQORSAMainDlg* menu = m_main->MenuPanel();
    ASSERT_NE(menu, nullptr);
    // Opened as a person opens them from the menu: each comes up at its own place and may
    // cover the ones before it.
    std::vector<CQORSABaseDlg*> panels;
    for (CPopupButton* button :
         {menu->ChatButton(), menu->RoomsButton(), menu->DriversButton(), menu->TeamsButton()}) {
        panels.push_back(OpenFromMenu(*menu, button));
        ASSERT_NE(panels.back(), nullptr);
    }
    int pairs = 0;
    for (CQORSABaseDlg* lower : panels) {
        for (CQORSABaseDlg* upper : panels) {
            if (lower == upper) {
                continue;
            }
            upper->BringToFront();
            const auto points = CoveredAndFree(*m_main, *lower, *upper);
            if (!points || PanelAt(*m_main, points->first) != upper) {
                continue;
            }
            ++pairs;
            // A press on its face, away from its controls' actions: the title strip or any
            // spot of the panel that shows.
            QWidget* target = m_main->childAt(points->second);
            ASSERT_NE(target, nullptr);
            QTest::mousePress(target, Qt::LeftButton, {},
                              target->mapFrom(m_main.get(), points->second));
            QTest::mouseRelease(target, Qt::LeftButton, {},
                                target->mapFrom(m_main.get(), points->second));
            EXPECT_EQ(PanelAt(*m_main, points->first), lower)
                << lower->PersistenceName().toStdString() << " stays under "
                << upper->PersistenceName().toStdString() << " after a press on a "
                << target->metaObject()->className() << " at " << points->second.x() << ","
                << points->second.y() << "; covered point " << points->first.x() << ","
                << points->first.y() << " shows "
                << (PanelAt(*m_main, points->first)
                        ? PanelAt(*m_main, points->first)->PersistenceName().toStdString()
                        : std::string("nothing"));
        }
    }
    EXPECT_GT(pairs, 0) << "the panels opened together overlap somewhere";
}

// Where a person presses or types on `w`: not the strips that drag a window or show its status.
bool IsPressed(const CQORSABaseDlg& panel, QWidget* w) {
    if (w == panel.TitleStrip() || w == panel.IconButton() || w == panel.StatusLine()) {
        return false;
    }
    if (auto* edit = qobject_cast<QTextEdit*>(w)) {
        return !edit->isReadOnly();
    }
    return qobject_cast<QAbstractButton*>(w) != nullptr || qobject_cast<QComboBox*>(w) != nullptr ||
           qobject_cast<QLineEdit*>(w) != nullptr;
}

// "rooms covers chat's 'Leave Chat Room'" for each shown button of a panel that another panel
// hides, wholly or in part; and for its title as far as its text runs.
std::vector<std::string> CoveredButtons(QWidget& main, const std::vector<CQORSABaseDlg*>& panels) {
    std::vector<std::string> faults;
    for (CQORSABaseDlg* panel : panels) {
        for (QWidget* w : panel->findChildren<QWidget*>()) {
            const bool title = w == panel->TitleStrip();
            if (!w->isVisible() || !(title || IsPressed(*panel, w)) || w->window() != &main) {
                continue;
            }
            QRect r(w->mapTo(&main, QPoint(0, 0)), w->size());
            if (title) {
                r.setWidth(
                    std::min(r.width(),
                             w->fontMetrics().horizontalAdvance(panel->TitleStrip()->text()) + 12));
            }
            for (const QPoint& p :
                 {r.center(), r.topLeft() + QPoint(1, 1), r.topRight() + QPoint(-1, 1),
                  r.bottomLeft() + QPoint(1, -1), r.bottomRight() + QPoint(-1, -1)}) {
                CQORSABaseDlg* shown = PanelAt(main, p);
                if (shown != panel && shown != nullptr) {
                    faults.push_back(
                        shown->PersistenceName().toStdString() + " covers " +
                        panel->PersistenceName().toStdString() + "'s '" +
                        (title ? QStringLiteral("title") : w->accessibleName()).toStdString() +
                        "'");
                    break;
                }
            }
        }
    }
    return faults;
}

// Drivers, rooms, teams and the chat opened one after another in `order`, as a person opens
// them from the menu, on the main window as it first opens (the least a newcomer has): every
// panel's buttons and title stay in view, whichever the main window's size and scale.
void ExpectEveryButtonInView(CMainFrameDlg& main, const std::vector<CPopupButton*>& order) {
    CQORSAMainDlg* menu = main.MenuPanel();
    std::vector<CQORSABaseDlg*> panels;
    for (CPopupButton* button : order) {
        panels.push_back(OpenFromMenu(*menu, button));
        ASSERT_NE(panels.back(), nullptr);
        EXPECT_EQ(CoveredButtons(main, panels), std::vector<std::string>{})
            << "main window " << Describe(main.geometry()) << " at scale "
            << main.devicePixelRatioF();
    }
}

TEST_F(EveryWindowTest, PanelsOpenedTogetherLeaveEachOthersButtonsInView) {
    CQORSAMainDlg* menu = m_main->MenuPanel();
    ASSERT_NE(menu, nullptr);
    ExpectEveryButtonInView(*m_main, {menu->ChatButton(), menu->RoomsButton(),
                                      menu->DriversButton(), menu->TeamsButton()});
    // With QORSA_SHOT_DIR set: the main window with its panels and the news in view.
    const QString dir = qEnvironmentVariable("QORSA_SHOT_DIR");
    if (!dir.isEmpty()) {
        for (int tick = 0; tick < 120; ++tick) {
            m_main->Ticker()->Tick();
        }
        QDir().mkpath(dir);
        const QSize screen = m_main->screen()->geometry().size() * m_main->devicePixelRatioF();
        m_main->grab().save(QStringLiteral("%1/panels-%2x%3-x%4.png")
                                .arg(dir)
                                .arg(screen.width())
                                .arg(screen.height())
                                .arg(m_main->devicePixelRatioF()));
    }
}

// In the order a login reopens them: the chat, then drivers, rooms and teams.
TEST_F(EveryWindowTest, PanelsOpenedInTheOrderOfALoginLeaveEachOthersButtonsInView) {
    CQORSAMainDlg* menu = m_main->MenuPanel();
    ASSERT_NE(menu, nullptr);
    ExpectEveryButtonInView(*m_main, {menu->ChatButton(), menu->DriversButton(),
                                      menu->RoomsButton(), menu->TeamsButton()});
}

TEST_F(EveryWindowTest, AClosedPanelLeavesNoPictureBehind) {
    // As the program runs: panels fade in and out.
    m_context->fade = true;
    CQORSAMainDlg* menu = m_main->MenuPanel();
    ASSERT_NE(menu, nullptr);
    if (!menu->ChatButton()->IsOpen()) {
        menu->Owner()->click();
        menu->ChatButton()->click();
    }
    auto* chat = static_cast<CChatDlg*>(menu->ChatButton()->Panel());
    struct Case {
        const char* what;
        CPopupButton* button;
    };
    const Case cases[] = {
        {"drivers", menu->DriversButton()},
        {"teams", menu->TeamsButton()},
        {"rooms", menu->RoomsButton()},
        {"chat options", chat->OptionsButton()},
    };
    for (const Case& c : cases) {
        if (c.button != chat->OptionsButton() && !menu->Owner()->IsOpen()) {
            menu->Owner()->click();
        }
        c.button->click();
        ASSERT_TRUE(c.button->IsOpen()) << c.what;
        QCoreApplication::processEvents();
        const QRect where = c.button->Panel()->geometry();
        // Its close button, as a person closes it.
        c.button->Panel()->CloseButton()->click();
        ASSERT_FALSE(c.button->IsOpen()) << c.what;
        // The fade-out runs its course, however slowly this machine runs its timers.
        for (int waited = 0; waited < 10000 && FadingPictures(*m_main) > 0; waited += 20) {
            QTest::qWait(20);
        }
        ASSERT_EQ(FadingPictures(*m_main), 0) << c.what;
        QCoreApplication::processEvents();
        const QImage shown = OnScreen(*m_main);
        m_main->repaint();
        const QImage fresh = OnScreen(*m_main);
        ASSERT_EQ(shown.size(), fresh.size());
        const qreal dpr = m_main->devicePixelRatioF();
        const QRect device(QPoint(qRound(where.x() * dpr), qRound(where.y() * dpr)),
                           where.size() * dpr);
        EXPECT_EQ(shown.copy(device), fresh.copy(device)) << c.what << " at " << Describe(where);
    }
}

TEST_F(EveryWindowTest, TheNewsAndTheKeptChatLinesReadOnTheirGround) {
    CNewsTicker* ticker = m_main->Ticker();
    EXPECT_GE(Contrast(ticker->FirstColour(), CNewsTicker::Ground()), 4.5);
    EXPECT_GE(Contrast(ticker->SecondColour(), CNewsTicker::Ground()), 4.5);
    // The ticker draws them so: the pixel of its text that stands out most from its grey, once
    // the text has run into view.
    for (int tick = 0; tick < 100 && ticker->Model().Position() > ticker->width() / 2; ++tick) {
        ticker->Tick();
    }
    const QImage drawn = ticker->grab().toImage();
    double best = 1.0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width() - drawn.height(); ++x) {
            best = std::max(best, Contrast(drawn.pixelColor(x, y), CNewsTicker::Ground()));
        }
    }
    EXPECT_GE(best, 4.5) << "the text as painted";

    CQORSAMainDlg* menu = m_main->MenuPanel();
    ASSERT_NE(menu, nullptr);
    auto* chat = static_cast<CChatDlg*>(menu->ChatButton()->Panel());
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(Wait([&] { return chat->Pane("MAIN") != nullptr; }));
    CQORSARichEdit* pane = chat->Pane("MAIN");
    // On the default white and on a dark background of the user's.
    for (std::uint32_t background : {0x00FFFFFFu, 0x00400000u, 0x00C0C0C0u}) {
        pane->SetBackground(background);
        EXPECT_GE(Contrast(pane->HistoryColour(), pane->palette().color(QPalette::Base)), 4.5)
            << std::hex << background;
    }
}

} // namespace
} // namespace qorsa::desktop::test
