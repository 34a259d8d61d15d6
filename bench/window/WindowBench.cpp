// What the main window costs an export per row and per log line, shown offscreen:
// the progress bar set once per row of a 1M-row export, and the log lines an
// upload writes (one "File uploaded" per 32 KiB block, 6,400 for 200 MiB, and the
// lines that ask for a repaint). The window is the program's own, started over an
// empty folder (its start-up box answered by nobody).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <memory>

#include "SilentDialogs.h"
#include "app/FFMain.h"

namespace {

struct Window {
    QTemporaryDir folder;
    norva::bench::SilentDialogs boxes;
    std::unique_ptr<norva::TFMain> main;
    Window() {
        main = std::make_unique<norva::TFMain>(&boxes, QDir(folder.path()).absolutePath().toStdString());
        main->show();
        QApplication::processEvents();
    }
};

Window& window() {
    static Window w;
    return w;
}

// One export's bar: 0..rows, set at every row as the export routines do.
void BM_ProgressPerRow(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    norva::RunnerView& view = *window().main;
    for (auto _ : state) {
        view.setProgress(0, rows);
        for (int row = 1; row <= rows; ++row) view.setProgress(row, rows);
        view.setProgress(0, rows + 1);  // the next export starts over
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_ProgressPerRow)->Arg(1000000)->Unit(benchmark::kMillisecond);

// An SFTP upload of 200 MiB: a line per 32 KiB block, no repaint of its own.
void BM_UploadBlockLines(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    norva::RunnerView& view = *window().main;
    for (auto _ : state) {
        view.clearLog();
        for (int i = 0; i < lines; ++i) view.appendLog("File uploaded");
        view.appendLog("sFTP uploaded..");
        view.repaintLog();
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_UploadBlockLines)->Arg(6400)->Unit(benchmark::kMillisecond);

// Lines that each ask to be shown at once (status lines of the routines).
void BM_RepaintedLines(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    norva::RunnerView& view = *window().main;
    for (auto _ : state) {
        view.clearLog();
        for (int i = 0; i < lines; ++i) {
            view.appendLog("File uploaded");
            view.repaintLog();
        }
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_RepaintedLines)->Arg(6400)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    window().main.reset();
    benchmark::Shutdown();
    return 0;
}
