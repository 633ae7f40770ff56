// Chat pane drawing speed: a burst of 5,000 received chat lines appended to a pane (into an empty
// pane, into a full pane that must drop its oldest lines, and one flush per line), beside the same
// text set as one plain-text block in a rich-text edit and in a plain-text edit. Run with
// QT_QPA_PLATFORM=offscreen.
#include "desktop/widgets/qorsa_rich_edit.h"
#include "qt_bench_main.h"

#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using qorsa::desktop::CQORSARichEdit;
using qorsa::lobby::ChatLineFields;

constexpr int kBurst = 5000;

// Lines as a busy lobby sends them: a few senders with their own fonts, now and then a link.
std::vector<ChatLineFields> Burst(int count) {
    const char* faces[] = {"Arial", "Verdana", "Tahoma", "Courier New"};
    std::vector<ChatLineFields> lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i) {
        ChatLineFields line;
        line.NameFont = {i % 3 == 0 ? 1 : 0, 200 + 20 * (i % 4), 255 * (i % 2), faces[i % 4]};
        line.Sender = "Driver" + std::to_string(i % 17);
        line.TextFont = {i % 5 == 0 ? 2 : 0, 200, 0xFF0000 * (i % 2), faces[(i + 1) % 4]};
        line.Text = "lap " + std::to_string(i) + " was quick, the setup is on the forum";
        if (i % 10 == 0) {
            line.Text += " see www.qorsa.net/setups/" + std::to_string(i) + " for it";
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

QString PlainText(const std::vector<ChatLineFields>& lines) {
    QString text;
    for (const ChatLineFields& line : lines) {
        text += QString::fromStdString(line.Sender + ": " + line.Text + "\n");
    }
    return text;
}

// The pane (shown, on the offscreen platform) lays out and scrolls as it would on screen.
void Settle(QWidget& pane) {
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(pane.sizeHint());
}

void Show(QWidget& widget) {
    widget.resize(600, 400);
    widget.show();
}

// The burst as it reaches a pane: all lines, then one flush (or one flush per line).
void Receive(CQORSARichEdit& pane, const std::vector<ChatLineFields>& lines, bool flushEach) {
    for (const auto& line : lines) {
        pane.AppendLine(line);
        if (flushEach) {
            pane.Flush();
        }
    }
    pane.Flush();
    Settle(pane);
    benchmark::DoNotOptimize(pane.LineCount());
}

void BM_ChatBurstIntoEmptyPane(benchmark::State& state) {
    const auto lines = Burst(kBurst);
    for (auto _ : state) {
        CQORSARichEdit pane;
        Show(pane);
        Receive(pane, lines, false);
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
}
BENCHMARK(BM_ChatBurstIntoEmptyPane)->Unit(benchmark::kMillisecond);

// The pane already holds a full history, so the burst also drops the oldest lines.
void BM_ChatBurstIntoFullPane(benchmark::State& state) {
    const auto lines = Burst(kBurst);
    CQORSARichEdit pane;
    Show(pane);
    Receive(pane, lines, false);
    for (auto _ : state) {
        Receive(pane, lines, false);
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
}
BENCHMARK(BM_ChatBurstIntoFullPane)->Unit(benchmark::kMillisecond);

// Without batching: every line its own edit and scroll.
void BM_ChatBurstOneFlushPerLine(benchmark::State& state) {
    const auto lines = Burst(kBurst);
    for (auto _ : state) {
        CQORSARichEdit pane;
        Show(pane);
        Receive(pane, lines, true);
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
}
BENCHMARK(BM_ChatBurstOneFlushPerLine)->Unit(benchmark::kMillisecond);

// The same text set as one plain-text block in an edit of type Edit.
template <typename Edit> void BM_SameTextAsOnePlainBlock(benchmark::State& state) {
    const QString text = PlainText(Burst(kBurst));
    for (auto _ : state) {
        Edit edit;
        Show(edit);
        edit.setReadOnly(true);
        edit.setUndoRedoEnabled(false);
        edit.setPlainText(text);
        Settle(edit);
        benchmark::DoNotOptimize(edit.document()->blockCount());
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
}
// The rich-text edit, and the plain-text edit that the pane is built on.
BENCHMARK(BM_SameTextAsOnePlainBlock<QTextEdit>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SameTextAsOnePlainBlock<QPlainTextEdit>)->Unit(benchmark::kMillisecond);

} // namespace

QORSA_QT_BENCHMARK_MAIN()
