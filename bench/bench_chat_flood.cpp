// A chat flood end to end: bursts of CHAT lines through the lobby's dispatcher, the chat rooms'
// routing and the chat history into a real pane, with the event loop's round after each burst
// (where the pane draws and the history commits). Beside it: the history alone, and its anchor,
// the same SQLite schema written with statements prepared once, one transaction per burst and a
// cut every 100 lines. Run with QT_QPA_PLATFORM=offscreen.
#include "core/chat/chat_history.h"
#include "core/chat/chat_rooms.h"
#include "core/lobby/lobby_commands.h"
#include "core/lobby/lobby_dispatcher.h"
#include "core/lobby/lobby_session.h"
#include "core/platform/sqlite_db.h"
#include "desktop/widgets/qorsa_rich_edit.h"
#include "qt_bench_main.h"
#include "support/idle_lobby_ports.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using namespace qorsa;

constexpr int kBurst = 1000;

struct NoSender final : lobby::CommandSender {
    void SendCommand(std::string_view) override {}
};

// A fresh folder per benchmark, removed afterwards.
class Folder {
public:
    Folder()
        : m_path(std::filesystem::temp_directory_path() /
                 ("qorsa-bench-chat-" + std::to_string(::getpid()) + "-" +
                  std::to_string(++s_count))) {
        std::filesystem::create_directories(m_path);
    }
    ~Folder() { std::filesystem::remove_all(m_path); }
    std::filesystem::path File() const { return m_path / chat::kHistoryFileName; }

private:
    static inline int s_count = 0;
    std::filesystem::path m_path;
};

// The chat window as it renders: a real pane per chat room, every rule in chat::ChatRooms.
class ChatWindow final : public chat::ChatRoomsWindow {
public:
    // Off: lines stop at the window, to tell the lobby's and the rules' share from the pane's.
    bool drawing = true;

    bool IsOpen() const override { return true; }

    void CreatePane(const std::string& room) override {
        auto& pane = m_panes[room];
        pane = std::make_unique<desktop::CQORSARichEdit>();
        pane->resize(600, 400);
        pane->show();
    }
    void ShowOnlyPane(const std::string&) override {}
    void DrawLine(const std::string& room, const chat::PaneLine& line) override {
        if (const auto it = m_panes.find(room); drawing && it != m_panes.end()) {
            it->second->AppendLine(line.line);
        }
    }
    void SetTitle(const std::string&) override {}
    void ShowRows(const std::vector<chat::ChatRoomRow>&) override {}
    void SelectRow(const std::string&) override {}
    void OpenPasswordPrompt(const std::string&) override {}
    void ClosePasswordPrompt() override {}

private:
    std::map<std::string, std::unique_ptr<desktop::CQORSARichEdit>> m_panes;
};

// The lobby core with the chat window, logged in as Ann and in the main chat.
struct Client {
    explicit Client(const std::filesystem::path* historyFile) {
        session.UserName() = "Ann";
        windows.chat = &rooms;
        if (historyFile != nullptr) {
            history = std::make_unique<chat::ChatHistory>(*historyFile);
            // As the chat window does: the round's lines are written once it is over.
            history->SetCommitLater([this] {
                QMetaObject::invokeMethod(
                    &context, [this] { history->Commit(); }, Qt::QueuedConnection);
            });
            rooms.SetHistory(history.get());
        }
        dispatcher.Dispatch("CHAT_ROOMS:;CHAT_ROOM:Server,Y,MAIN,,,,Y;CHAT_ROOMS_END:;"
                            "JOINED_CHAT_ROOM:MAIN;");
    }

    lobby::LobbySession session;
    lobby::LobbyWindows windows;
    test::SilentPrompts prompts;
    NoSender sender;
    test::NoProcesses processes;
    test::IdleHost host;
    lobby::LobbyCommands commands{sender, prompts, session, windows};
    lobby::LobbyDispatcher dispatcher{session, windows, commands, prompts, processes, host};
    chat::ChatAppearance appearance;
    ChatWindow window;
    chat::ChatRooms rooms{commands, session, windows, prompts, appearance, &window};
    QObject context;
    std::unique_ptr<chat::ChatHistory> history;
};

// Lines of a busy main chat: a few senders with their own fonts.
std::string Flood(int lines) {
    std::string flood;
    for (int i = 0; i < lines; ++i) {
        flood += "CHAT:" + std::to_string(i % 3 == 0 ? 1 : 0) + ",200,255,Verdana,Driver" +
                 std::to_string(i % 17) + ",0,200,16711680,Arial,MAIN:lap " + std::to_string(i) +
                 " was quick, the setup is on the forum;";
    }
    return flood;
}

void PerLine(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kBurst);
    state.counters["per_line"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kBurst),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One burst per iteration, then the event loop's round.
void BM_ChatFloodIntoThePane(benchmark::State& state) {
    const bool withHistory = state.range(0) != 0;
    Folder folder;
    const auto file = folder.File();
    Client client(withHistory ? &file : nullptr);
    client.window.drawing = state.range(1) != 0;
    const std::string flood = Flood(kBurst);
    for (auto _ : state) {
        client.dispatcher.Dispatch(flood);
        QCoreApplication::processEvents();
    }
    PerLine(state);
}
BENCHMARK(BM_ChatFloodIntoThePane)
    ->ArgNames({"history", "pane"})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond);

// The chat history alone, one commit per burst.
void BM_HistoryAlone(benchmark::State& state) {
    Folder folder;
    chat::ChatHistory history(folder.File());
    history.SetCommitLater([] {});
    for (auto _ : state) {
        for (int i = 0; i < kBurst; ++i) {
            history.Add("Ann", chat::Conversation::ChatRoom, "MAIN", "Driver7",
                        "lap " + std::to_string(i) + " was quick, the setup is on the forum");
        }
        history.Commit();
    }
    PerLine(state);
}
BENCHMARK(BM_HistoryAlone)->Unit(benchmark::kMillisecond);

// The anchor: the same schema and statements, written directly.
void BM_HistoryAnchorSqlite(benchmark::State& state) {
    Folder folder;
    platform::SqliteDb db(folder.File().string());
    db.Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
            "CREATE TABLE lines(id INTEGER PRIMARY KEY AUTOINCREMENT, owner TEXT NOT NULL,"
            " kind INTEGER NOT NULL, name TEXT NOT NULL, sender TEXT NOT NULL,"
            " text TEXT NOT NULL);"
            "CREATE INDEX lines_by_conversation ON lines(owner, kind, name, id);");
    platform::SqliteStatement insert(
        db, "INSERT INTO lines(owner, kind, name, sender, text) VALUES(?, ?, ?, ?, ?)");
    platform::SqliteStatement trim(
        db, "DELETE FROM lines WHERE owner = ?1 AND kind = ?2 AND name = ?3 AND id <= "
            "(SELECT id FROM lines WHERE owner = ?1 AND kind = ?2 AND name = ?3 "
            "ORDER BY id DESC LIMIT 1 OFFSET ?4)");
    int sinceTrim = 0;
    for (auto _ : state) {
        db.Exec("BEGIN");
        for (int i = 0; i < kBurst; ++i) {
            const std::string text =
                "lap " + std::to_string(i) + " was quick, the setup is on the forum";
            insert.Reset().Bind(1, "Ann").Bind(2, sqlite3_int64{0}).Bind(3, "MAIN");
            insert.Bind(4, "Driver7").Bind(5, text).Run();
            if (++sinceTrim == 100) {
                sinceTrim = 0;
                trim.Reset().Bind(1, "Ann").Bind(2, sqlite3_int64{0}).Bind(3, "MAIN");
                trim.Bind(4, sqlite3_int64{500}).Run();
            }
        }
        db.Exec("COMMIT");
    }
    PerLine(state);
}
BENCHMARK(BM_HistoryAnchorSqlite)->Unit(benchmark::kMillisecond);

} // namespace

QORSA_QT_BENCHMARK_MAIN()
