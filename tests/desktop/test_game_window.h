#pragma once
// The main window's side of a running game for a test client without the program's main
// window: its own lobby window is minimised and hidden while the game runs and shown again
// afterwards, and the client's game process watch ticks on a timer.
#include "core/games/game_process_watch.h"

#include <QBasicTimer>
#include <QTimerEvent>
#include <QWidget>

namespace qorsa::desktop::test {

class TestGameWindow final : public QObject, public games::GameWindow {
public:
    TestGameWindow(games::GameProcessWatch& watch, int tickMs) : m_watch(watch), m_tickMs(tickMs) {
        m_watch.AttachWindow(this);
    }
    ~TestGameWindow() override { m_watch.AttachWindow(nullptr); }

    void SetWindow(QWidget* window) { m_window = window; }
    games::GameProcessWatch& Watch() { return m_watch; }

    bool IsMaximized() const override { return m_window && m_window->isMaximized(); }
    void HideForGame() override {
        if (m_window) {
            m_window->showMinimized();
            m_window->hide();
        }
    }
    void ShowAfterGame(bool maximized) override {
        if (m_window) {
            maximized ? m_window->showMaximized() : m_window->showNormal();
        }
    }
    void SetTickerRunning(bool) override {}
    void SetWatchTimer(bool on) override {
        if (on) {
            m_timer.start(m_tickMs, this);
        } else {
            m_timer.stop();
        }
    }

protected:
    void timerEvent(QTimerEvent* event) override {
        if (event->timerId() == m_timer.timerId()) {
            m_watch.Tick();
        }
    }

private:
    games::GameProcessWatch& m_watch;
    int m_tickMs;
    QWidget* m_window = nullptr;
    QBasicTimer m_timer;
};

} // namespace qorsa::desktop::test
