// "Drivers Online" with 250, 1,000 and 4,000 drivers: a full list through the lobby's dispatcher
// into the open window, one USER line with the window open and closed, and the heap the window's
// rows take, beside the anchor: a plain tree widget with the same rows and one icon per kind,
// shared by every row. Run with QT_QPA_PLATFORM=offscreen.
#include "core/accounts/driver_list.h"
#include "desktop/widgets/driver_icons.h"
#include "desktop/widgets/popup_button.h"
#include "desktop/windows/accounts/drivers_dlg.h"
#include "desktop_rig.h"
#include "qt_bench_main.h"

#include <QCoreApplication>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace qorsa;

// A line as lobbyd sends it, with a few of the game flags set and statuses that vary.
std::string UserArg(int i, const char* status) {
    char name[24];
    std::snprintf(name, sizeof name, "Driver%05d", i);
    const bool flag = i % 3 == 0;
    return std::string(name) + ",1234," + status + ",," + (i % 4 == 0 ? "Sunday Cup" : "") +
           ",56000,512000,,,,44," + (i % 7 == 0 ? "Y" : "N") + ",MAIN," + (flag ? "Y" : "N") +
           ",N,Y,N," + (flag ? "Y" : "N") + ",N,Y,N,Y,N,N";
}

std::string UsersList(int drivers) {
    const char* statuses[] = {"CHAT", "RACEROOM", "RACING", "SOLO", "HOTLAP"};
    std::string list = "USERS:;";
    for (int i = 0; i < drivers; ++i) {
        list += "USER:" + UserArg(i, statuses[i % 5]) + ";";
    }
    return list + "USERS_END:;";
}

struct DriversRig : bench::DesktopRig {
    DriversRig() {
        session.UserName() = "Ann";
        deps.session = &session;
        deps.commands = [this] { return &commands; };
        deps.pending = &pending;
        deps.privateChat = &privateChat;
        deps.appearance = &appearance;
        deps.fetcher = &fetcher;
        deps.partnerUrl = "http://127.0.0.1:9";
        button = new desktop::CPopupButton(skin, main.get());
        drivers = new desktop::CDriversDlg(context, button, deps);
        button->Attach(drivers, false, false);
        windows.drivers = drivers;
    }
    void Open() {
        if (!drivers->IsOpen()) {
            button->Toggle();
        }
        QCoreApplication::processEvents();
    }

    accounts::PendingPrivateLines pending;
    accounts::PrivateChat privateChat{session, pending};
    chat::ChatAppearance appearance;
    desktop::DriverWindowDeps deps;
    desktop::CPopupButton* button = nullptr;
    desktop::CDriversDlg* drivers = nullptr;
};

std::size_t HeapInUse() {
    malloc_trim(0);
    return mallinfo2().uordblks;
}

// The heap taken between two readings, per row.
void BytesPerRow(benchmark::State& state, std::size_t before, std::size_t after, int rows) {
    state.counters["bytes_per_row"] =
        static_cast<double>(after > before ? after - before : 0) / rows;
}

void PerRow(benchmark::State& state, int rows) {
    state.counters["per_row"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * rows,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The full list arrives while the window is open: the directory, the rows and one paint.
void BM_DriversWindowFill(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    DriversRig rig;
    rig.Open();
    const std::string list = UsersList(rows);
    for (auto _ : state) {
        rig.dispatcher.Dispatch(list);
        QCoreApplication::processEvents();
    }
    PerRow(state, rows);
}
BENCHMARK(BM_DriversWindowFill)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

// One driver changes his status, with the window open (1) or closed (0); with paint 1 the event
// loop runs after each line, so a row on screen is drawn again, with paint 0 only the lobby's
// and the window's own work is timed.
void BM_DriversWindowUserLine(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    DriversRig rig;
    rig.Open();
    rig.dispatcher.Dispatch(UsersList(rows));
    if (state.range(1) == 0) {
        rig.button->Toggle();
    }
    QCoreApplication::processEvents();
    // Spread over the list as the lobby's drivers are: now and then one is on screen. Each
    // line changes the driver's status (and so his icon) from what the last one said.
    std::vector<std::string> lines;
    for (const char* status : {"Out for lunch", "CHAT"}) {
        for (int i = 0; i < 64; ++i) {
            lines.push_back("USER:" + UserArg(i * rows / 64 + rows / 128, status));
        }
    }
    const bool paint = state.range(2) != 0;
    std::size_t next = 0;
    for (auto _ : state) {
        rig.dispatcher.Dispatch(lines[next]);
        next = (next + 1) % lines.size();
        if (paint) {
            QCoreApplication::processEvents();
        }
    }
}
BENCHMARK(BM_DriversWindowUserLine)
    ->ArgsProduct({{250, 1000, 4000}, {1, 0}, {1, 0}})
    ->ArgNames({"drivers", "open", "paint"})
    ->Unit(benchmark::kMicrosecond);

// The heap the open window takes for its rows, once filled and painted.
void BM_DriversWindowBytesPerRow(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // The window is made first, and the directory filled while it is closed, so that only
        // the rows count.
        DriversRig rig;
        rig.Open();
        rig.button->Toggle();
        rig.dispatcher.Dispatch(UsersList(rows));
        QCoreApplication::processEvents();
        const std::size_t before = HeapInUse();
        rig.Open();
        BytesPerRow(state, before, HeapInUse(), rows);
    }
}
BENCHMARK(BM_DriversWindowBytesPerRow)
    ->Arg(250)
    ->Arg(1000)
    ->Arg(4000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The anchor: the same rows in a tree widget, every icon made once and shared.
void FillTree(QTreeWidget& tree, int rows) {
    tree.clear();
    for (int i = 0; i < rows; ++i) {
        auto* item = new QTreeWidgetItem(&tree);
        item->setText(0, QString::asprintf("Driver%05d", i));
        item->setIcon(0, desktop::StatusIconImage(accounts::StatusIcon::Chat));
        item->setText(1, QStringLiteral("CHAT"));
        item->setText(2, i % 4 == 0 ? QStringLiteral("Sunday Cup") : QString());
        for (int c = 3; c < 12; ++c) {
            item->setIcon(c,
                          (i + c) % 3 == 0 ? desktop::GameFlagIcon(c - 3) : desktop::BlankIcon());
        }
    }
}

void BM_SharedIconTreeFill(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    bench::DesktopRig rig;
    QTreeWidget tree;
    tree.setColumnCount(12);
    tree.resize(400, 300);
    tree.show();
    for (auto _ : state) {
        FillTree(tree, rows);
        QCoreApplication::processEvents();
    }
    PerRow(state, rows);
}
BENCHMARK(BM_SharedIconTreeFill)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_SharedIconTreeBytesPerRow(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    bench::DesktopRig rig;
    for (auto _ : state) {
        QTreeWidget tree;
        tree.setColumnCount(12);
        tree.resize(400, 300);
        tree.show();
        QCoreApplication::processEvents();
        const std::size_t before = HeapInUse();
        FillTree(tree, rows);
        QCoreApplication::processEvents();
        BytesPerRow(state, before, HeapInUse(), rows);
    }
}
BENCHMARK(BM_SharedIconTreeBytesPerRow)
    ->Arg(250)
    ->Arg(1000)
    ->Arg(4000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

QORSA_QT_BENCHMARK_MAIN()
