#pragma once
// main() for the benchmarks that draw with Qt Widgets (run them with QT_QPA_PLATFORM=offscreen):
// the application object lives on main's stack, so it is gone before the exit handlers run.
#include <QApplication>

#include <benchmark/benchmark.h>

#define QORSA_QT_BENCHMARK_MAIN()                                                                  \
    int main(int argc, char** argv) {                                                              \
        QApplication app(argc, argv);                                                              \
        benchmark::Initialize(&argc, argv);                                                        \
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) {                                  \
            return 1;                                                                              \
        }                                                                                          \
        benchmark::RunSpecifiedBenchmarks();                                                       \
        benchmark::Shutdown();                                                                     \
        return 0;                                                                                  \
    }
