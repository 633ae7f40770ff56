#pragma once
// The main window's side of a running game: it starts the game's process, hides the lobby while
// the game runs and, once the process has ended, runs the room's return step and shows the lobby
// again as it was.
#include "core/platform/process.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qorsa::games {

// What the watch asks of the main window.
class GameWindow {
public:
    virtual ~GameWindow() = default;
    virtual bool IsMaximized() const = 0;
    // Minimised, then hidden, while the game runs.
    virtual void HideForGame() = 0;
    virtual void ShowAfterGame(bool maximized) = 0;
    // The scrolling news line stops while the game runs.
    virtual void SetTickerRunning(bool running) = 0;
    // The watch's timer (every kTickMs); Tick() is called on each expiry.
    virtual void SetWatchTimer(bool on) = 0;
};

class GameProcessWatch {
public:
    static constexpr int kTickMs = 3000;

    // `window` may be null until the main window attaches itself.
    GameProcessWatch(platform::ProcessRunner& processes, GameWindow* window);
    ~GameProcessWatch();

    // The lobby window that hides while the game runs; null detaches it.
    void AttachWindow(GameWindow* window);

    // Run once the game has ended, before the lobby is shown again.
    void SetReturnStep(std::function<void()> returnStep) { m_returnStep = std::move(returnStep); }

    // Starts the game and hides the lobby. A process that cannot be started is not reported: the
    // first tick then finds it ended and runs the return step.
    void Start(const platform::ProcessSpec& request);

    // The timer: nothing while the game runs; once it has ended, the return step and the lobby.
    void Tick();

    bool GameRunning() const { return m_running; }
    // Why the last Start could not start the game, when the user can mend it (Wine missing, a
    // broken Wine prefix); empty otherwise.
    const std::string& StartError() const { return m_startError; }
    std::optional<platform::ProcessId> Process() const { return m_process; }

private:
    platform::ProcessRunner& m_processes;
    std::unique_ptr<GameWindow> m_detached;
    GameWindow* m_window;
    std::function<void()> m_returnStep;
    std::optional<platform::ProcessId> m_process;
    bool m_running = false;
    bool m_wasMaximized = false;
    std::string m_startError;
};

} // namespace qorsa::games
