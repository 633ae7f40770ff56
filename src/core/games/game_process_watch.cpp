/*
 * Starts the game process and finds out by polling that it has ended. Start marks the game as
 * running and hides the window; a later Tick clears that mark, runs the return step and shows the
 * window again. Without an attached window the calls go to one that does nothing, so m_window is
 * never null.
 */
#include "core/games/game_process_watch.h"

namespace qorsa::games {

namespace {

class DetachedWindow final : public GameWindow {
public:
    bool IsMaximized() const override { return false; }
    void HideForGame() override {}
    void ShowAfterGame(bool) override {}
    void SetTickerRunning(bool) override {}
    void SetWatchTimer(bool) override {}
};

} // namespace

GameProcessWatch::GameProcessWatch(platform::ProcessRunner& processes, GameWindow* window)
    : m_processes(processes), m_detached(std::make_unique<DetachedWindow>()),
      m_window(m_detached.get()) {
    AttachWindow(window);
}

GameProcessWatch::~GameProcessWatch() = default;

void GameProcessWatch::AttachWindow(GameWindow* window) {
    m_window = window != nullptr ? window : m_detached.get();
}

void GameProcessWatch::Start(const platform::ProcessSpec& request) {
    m_window->SetTickerRunning(false);
    m_process = m_processes.Start(request);
    m_startError = m_process ? std::string() : m_processes.LastStartError();
    m_running = true;
    m_window->SetWatchTimer(true);
    // Read before hiding, which may change the window's state.
    m_wasMaximized = m_window->IsMaximized();
    m_window->HideForGame();
}

void GameProcessWatch::Tick() {
    if (!m_running) {
        return;
    }
    if (m_process && m_processes.IsRunning(*m_process)) {
        return;
    }
    // Cleared before the return step, so that a RestoreDeferredFiles called from there is not held
    // back by GameRunning.
    m_running = false;
    m_window->SetWatchTimer(false);
    if (m_process) {
        // Reaps the child; the code itself decides nothing.
        m_processes.ExitCode(*m_process);
    }
    m_process.reset();
    if (m_returnStep) {
        m_returnStep();
    }
    m_window->ShowAfterGame(m_wasMaximized);
    m_window->SetTickerRunning(true);
}

} // namespace qorsa::games
