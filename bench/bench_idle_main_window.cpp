// The client idle in the lobby: the main window logged in, its ticker running and the chat panel
// open, left alone for a while (30 s, or QORSA_IDLE_SECONDS), as the share of one core it uses.
// Beside it the anchor: a program whose only work is one 40 ms timer repainting a strip of the
// ticker's size. Also the cost of one ticker step, drawn, beside one repaint of the anchor's
// strip. Run with QT_QPA_PLATFORM=offscreen.
#include "desktop/widgets/news_ticker.h"
#include "desktop_rig.h"
#include "qt_bench_main.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>

namespace {

using namespace qorsa;

int IdleSeconds() {
    const char* text = std::getenv("QORSA_IDLE_SECONDS");
    const int seconds = text != nullptr ? std::atoi(text) : 0;
    return seconds > 0 ? seconds : 30;
}

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop for the idle time; the share of a core used meanwhile, in percent.
double IdleCpuPercent() {
    QEventLoop loop;
    QTimer::singleShot(IdleSeconds() * 1000, &loop, &QEventLoop::quit);
    QElapsedTimer wall;
    wall.start();
    const double cpu = ProcessCpuSeconds();
    loop.exec();
    return 100.0 * (ProcessCpuSeconds() - cpu) / (static_cast<double>(wall.elapsed()) / 1000.0);
}

// The long news text of a busy service: far wider than the strip.
std::string News() {
    std::string news;
    for (int i = 0; i < 12; ++i) {
        news += "|Race night " + std::to_string(i) + ": the Sunday Cup starts at eight, join early";
    }
    return news + "|";
}

void BM_IdleMainWindow(benchmark::State& state) {
    bench::DesktopRig rig(News());
    rig.main->resize(800, 600);
    rig.main->LoggedIn("Ann");
    QCoreApplication::processEvents();
    for (auto _ : state) {
        state.counters["cpu_percent"] = IdleCpuPercent();
    }
    state.counters["strip_width"] = rig.main->Ticker()->width();
}
BENCHMARK(BM_IdleMainWindow)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// What one step of the ticker costs the main window, drawn: the work behind the idle figure
// without the timer's waits, so small differences show.
void BM_IdleTickerStep(benchmark::State& state) {
    bench::DesktopRig rig(News());
    rig.main->resize(800, 600);
    rig.main->LoggedIn("Ann");
    QCoreApplication::processEvents();
    desktop::CNewsTicker* ticker = rig.main->Ticker();
    for (auto _ : state) {
        ticker->Tick();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_IdleTickerStep)->Unit(benchmark::kMicrosecond);

// The anchor: one 40 ms timer repainting a strip.
class Strip final : public QWidget {
public:
    Strip() {
        setAttribute(Qt::WA_OpaquePaintEvent);
        connect(&m_timer, &QTimer::timeout, this, [this] { update(); });
        m_timer.start(desktop::CNewsTicker::kTickMs);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(150, 150, 150));
    }

private:
    QTimer m_timer;
};

// The ticker's size in the logged-in main window.
QSize TickerSize() {
    bench::DesktopRig rig(News());
    rig.main->resize(800, 600);
    rig.main->LoggedIn("Ann");
    QCoreApplication::processEvents();
    return rig.main->Ticker()->size();
}

void BM_IdleAnchorOneTimerStrip(benchmark::State& state) {
    Strip strip;
    strip.resize(TickerSize());
    strip.show();
    for (auto _ : state) {
        state.counters["cpu_percent"] = IdleCpuPercent();
    }
}
BENCHMARK(BM_IdleAnchorOneTimerStrip)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The anchor's repaint of its strip, beside the ticker's step.
void BM_IdleAnchorStripRepaint(benchmark::State& state) {
    Strip strip;
    strip.resize(TickerSize());
    strip.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        strip.update();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_IdleAnchorStripRepaint)->Unit(benchmark::kMicrosecond);

} // namespace

QORSA_QT_BENCHMARK_MAIN()
