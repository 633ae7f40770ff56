// Web page layout speed: the pages made to freeze the browser view (nested tables, a huge table,
// a word of a quarter megabyte, thousands of rows) reduced to the bounded subset and laid out as
// the view lays them out, beside the service's own login page. Only reduced pages are laid out:
// unreduced, the nested ones take minutes or overflow the stack. Run with
// QT_QPA_PLATFORM=offscreen.
#include "core/content/page_reducer.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "bench_page_layout";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

std::string Page(int which) {
    switch (which) {
    case 0: {
        std::ifstream file(QORSA_SOURCE_DIR "/share/web/login.htm");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    case 1:
        return Repeat("<table><tr><td>", 30) + "x" + Repeat("</td></tr></table>", 30);
    case 2:
        return Repeat("<table><tr><td>", 10000) + "x" + Repeat("</td></tr></table>", 10000);
    case 3:
        return "<table width=10000000 cellpadding=10000000 border=10000000><tr><td>x</td></tr>"
               "</table>";
    case 4:
        return std::string(256 * 1024, 'a');
    default:
        return "<table>" + Repeat("<tr><td>a b c</td><td>d e f</td></tr>", 5000) + "</table>";
    }
}

const char* const kNames[] = {"login page", "30 nested tables", "10000 nested tables",
                              "wide table", "one long word",    "5000 rows"};

void BM_ReduceAndLayOut(benchmark::State& state) {
    App();
    const std::string html = Page(static_cast<int>(state.range(0)));
    state.SetLabel(kNames[state.range(0)]);
    for (auto _ : state) {
        const auto reduced = qorsa::content::ReducePage(html);
        QTextDocument document;
        document.setHtml(
            QString::fromUtf8(reduced.html.data(), static_cast<qsizetype>(reduced.html.size())));
        document.setTextWidth(800);
        benchmark::DoNotOptimize(document.documentLayout()->documentSize());
    }
}
BENCHMARK(BM_ReduceAndLayOut)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

void BM_Reduce(benchmark::State& state) {
    const std::string html = Page(static_cast<int>(state.range(0)));
    state.SetLabel(kNames[state.range(0)]);
    for (auto _ : state) {
        benchmark::DoNotOptimize(qorsa::content::ReducePage(html));
    }
}
BENCHMARK(BM_Reduce)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
