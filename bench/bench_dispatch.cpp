// Lobby receive speed: a burst of driver lines through Dispatch, a full drivers list into the
// directory, and the same list in small reads through the receive path, each beside a plain
// memchr scan of the same bytes.
#include "core/lobby/lobby_commands.h"
#include "core/lobby/lobby_connection.h"
#include "core/lobby/lobby_dispatcher.h"
#include "core/lobby/lobby_session.h"
#include "support/idle_lobby_ports.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace qorsa::lobby;
using qorsa::test::IdleHost;
using qorsa::test::NoFetcher;
using qorsa::test::NoProcesses;
using qorsa::test::SilentPrompts;

struct NoSender final : CommandSender {
    void SendCommand(std::string_view) override {}
};

struct NoTransport final : LobbyTransport {
    bool Connect(const ServerAddress&) override { return false; }
    void Send(std::string_view) override {}
    void Close() override {}
};

// The lobby core without windows.
struct Core {
    LobbySession session;
    LobbyWindows windows;
    SilentPrompts prompts;
    NoSender sender;
    NoProcesses processes;
    IdleHost host;
    LobbyCommands commands{sender, prompts, session, windows};
    LobbyDispatcher dispatcher{session, windows, commands, prompts, processes, host};
};

// The same core behind the receive path.
struct Receiver : Core {
    NoTransport transport;
    NoFetcher fetcher;
    LobbyConnection connection{transport, fetcher};
    Receiver() { connection.SetListener(&dispatcher); }
};

std::string UserLine(int i) {
    // A line of about 200 bytes; the numbers are padded, so the names sort as the numbers do.
    char number[8];
    std::snprintf(number, sizeof number, "%05d", i);
    return std::string("USER:Driver number ") + number +
           ",1234,Waiting for the next race to start,,Some Race Room Name,56000,512000,,"
           "A Real Name Here,someone.somewhere@example.com,44,N,MAIN,Y,N,Y,N,Y,N,Y,N,Y,N,Y;";
}

std::string UserBurst(std::size_t bytes) {
    std::string burst;
    for (int i = 0; burst.size() < bytes; ++i) {
        burst += UserLine(i);
    }
    burst.resize(burst.rfind(';', bytes - 1) + 1);
    return burst;
}

// lobbyd sends a full list in name order; another server may send any order.
enum class Order { Names, Shuffled };

std::string UsersList(int drivers, Order order = Order::Names) {
    std::vector<int> numbers(static_cast<std::size_t>(drivers));
    std::iota(numbers.begin(), numbers.end(), 0);
    if (order == Order::Shuffled) {
        std::shuffle(numbers.begin(), numbers.end(), std::mt19937(7));
    }
    std::string list = "USERS:;";
    for (const int i : numbers) {
        list += UserLine(i);
    }
    return list + "USERS_END:;";
}

std::size_t CountMessages(const std::string& text) {
    std::size_t n = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while ((p = static_cast<const char*>(std::memchr(p, ';', end - p))) != nullptr) {
        ++n;
        ++p;
    }
    return n;
}

void BM_DispatchUserBurst(benchmark::State& state) {
    const std::string burst = UserBurst(1'000'000);
    Core core;
    for (auto _ : state) {
        core.dispatcher.Dispatch(burst);
    }
    benchmark::DoNotOptimize(core.session.Directory().Drivers().size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * burst.size()));
    state.counters["drivers"] = static_cast<double>(core.session.Directory().Drivers().size());
}
BENCHMARK(BM_DispatchUserBurst)->Unit(benchmark::kMillisecond);

void BM_MemchrUserBurst(benchmark::State& state) {
    const std::string burst = UserBurst(1'000'000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(CountMessages(burst));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * burst.size()));
}
BENCHMARK(BM_MemchrUserBurst)->Unit(benchmark::kMillisecond);

// A full list of N drivers into an emptied directory; the time per byte should stay flat as N
// grows.
void BM_DispatchUsersList(benchmark::State& state) {
    const std::string list = UsersList(static_cast<int>(state.range(0)),
                                       state.range(1) != 0 ? Order::Shuffled : Order::Names);
    Core core;
    for (auto _ : state) {
        core.dispatcher.Dispatch(list);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * list.size()));
    state.counters["bytes"] = static_cast<double>(list.size());
}
BENCHMARK(BM_DispatchUsersList)
    ->ArgsProduct({{1250, 5000, 20000}, {0, 1}})
    ->ArgNames({"drivers", "shuffled"})
    ->Unit(benchmark::kMillisecond);

void BM_MemchrUsersList(benchmark::State& state) {
    const std::string list = UsersList(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(CountMessages(list));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * list.size()));
}
BENCHMARK(BM_MemchrUsersList)->Arg(5000)->Unit(benchmark::kMillisecond);

// The same 5,000-driver list arriving in reads of the given size, so that most messages are
// split across reads and joined again.
void BM_ReceiveUsersListInReads(benchmark::State& state) {
    const std::string list = UsersList(5000);
    const auto piece = static_cast<std::size_t>(state.range(0));
    Receiver receiver;
    LobbyConnection& connection = receiver.connection;
    for (auto _ : state) {
        for (std::size_t at = 0; at < list.size(); at += piece) {
            connection.OnData(std::string_view(list).substr(at, piece));
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * list.size()));
}
BENCHMARK(BM_ReceiveUsersListInReads)->Arg(1460)->Arg(65536)->Unit(benchmark::kMillisecond);

// One message that never ends, in small reads: holding it must cost linear time.
void BM_ReceiveLongUnterminatedMessage(benchmark::State& state) {
    const std::string piece(1460, 'x');
    const auto total = static_cast<std::size_t>(state.range(0));
    Receiver receiver;
    LobbyConnection& connection = receiver.connection;
    for (auto _ : state) {
        connection.OnData("SERVER_CHAT:");
        for (std::size_t fed = 0; fed < total; fed += piece.size()) {
            connection.OnData(piece);
        }
        connection.FlushHeldData();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}
BENCHMARK(BM_ReceiveLongUnterminatedMessage)
    ->Arg(250'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
