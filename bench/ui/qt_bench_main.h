// The main() of the widget benchmarks: one QApplication (offscreen unless the
// environment names another platform), then Google Benchmark.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <benchmark/benchmark.h>

namespace bench {

inline int RunWidgetBenchmarks(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

} // namespace bench
