// Painting a page of the data grid over 100 rows and over 1,000,000 rows, side by side: both
// grids live in one window each on the offscreen platform and are rendered into an image in
// turns, first with the first row current, then after moving to the last row. A grid that reads
// only its visible rows costs the same per page whatever the table's size.
// The last lines of output are "grid_paint_ratio: X" (the cost of a page at 1,000,000 rows over
// the cost at 100 rows; the larger of the two positions' median ratios) and
// "grid_reads_per_page: N" (values read from the data set for one page at 1,000,000 rows).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "GeneratedShippers.h"
#include "MedianReporter.h"
#include "platform/data/TDataSource.h"
#include "platform/ui/DBGridModel.h"
#include "platform/ui/DBGridView.h"
#include "platform/ui/TDBGrid.h"

namespace {

using Clock = std::chrono::steady_clock;

// A window holding a grid over a generated table, sized like the main form's grid.
class GridWindow {
  public:
    explicit GridWindow(int rows)
        : dataSet_(root_.CreateComponent<qv::bench::GeneratedShippers>(rows)),
          source_(root_.CreateComponent<qv::TDataSource>()),
          grid_(root_.CreateComponent<qv::TDBGrid>()) {
        window_.resize(760, 400);
        grid_.Widget()->setParent(&window_);
        grid_.SetBounds(8, 8, 633, 289);
        source_.SetDataSet(&dataSet_);
        grid_.SetDataSource(&source_);
        dataSet_.Open();
        window_.show();
        QApplication::processEvents();
        image_ = QImage(grid_.Widget()->size(), QImage::Format_ARGB32_Premultiplied);
    }

    int Rows() const { return dataSet_.RecordCount(); }
    int RecNo() const { return dataSet_.RecNo(); }

    // Makes the first or the last row current and lets the grid follow.
    void MoveTo(bool last) {
        if (last) {
            dataSet_.Last();
        } else {
            dataSet_.First();
        }
        QApplication::processEvents();
    }

    // Renders the grid (title row, indicator, cells) into the image; returns the seconds taken
    // and the values read from the data set.
    double Paint(long long& reads) {
        qv::DBGridModel& model = grid_.View().GridModel();
        model.ResetReadStats();
        const Clock::time_point t0 = Clock::now();
        grid_.Widget()->render(&image_);
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        reads = model.Reads().values;
        benchmark::DoNotOptimize(image_.constBits());
        return seconds;
    }

  private:
    qv::TComponent root_;
    qv::bench::GeneratedShippers& dataSet_;
    qv::TDataSource& source_;
    qv::TDBGrid& grid_;
    QWidget window_;  // after root_: destroyed first, freeing the grid's widget with it
    QImage image_;
};

std::unique_ptr<GridWindow> smallGrid;
std::unique_ptr<GridWindow> largeGrid;

// Pages of both grids in turns (the order within a turn alternates); counters hold each side's
// median time per page, their ratio and the values read per page of the large grid.
void BM_GridPaint(benchmark::State& state, bool atLast) {
    smallGrid->MoveTo(atLast);
    largeGrid->MoveTo(atLast);
    const int expected = atLast ? largeGrid->Rows() - 1 : 0;
    if (largeGrid->RecNo() != expected) {
        state.SkipWithError("the large grid did not move to the row asked for");
        return;
    }
    std::vector<double> small;
    std::vector<double> large;
    long long reads = 0;
    long long maxReads = 0;
    bool smallFirst = false;
    for (auto _ : state) {
        long long ignored = 0;
        if (smallFirst) {
            small.push_back(smallGrid->Paint(ignored));
            large.push_back(largeGrid->Paint(reads));
        } else {
            large.push_back(largeGrid->Paint(reads));
            small.push_back(smallGrid->Paint(ignored));
        }
        maxReads = std::max(maxReads, reads);
        state.SetIterationTime(large.back());
        smallFirst = !smallFirst;
    }
    const double smallMedian = qv::bench::Median(small);
    const double largeMedian = qv::bench::Median(large);
    state.counters["small_us"] = smallMedian * 1e6;
    state.counters["large_us"] = largeMedian * 1e6;
    state.counters["ratio"] = smallMedian > 0 ? largeMedian / smallMedian : 0;
    state.counters["reads"] = static_cast<double>(maxReads);
}

BENCHMARK_CAPTURE(BM_GridPaint, top, false)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->MinTime(0.5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_GridPaint, last, true)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->MinTime(0.5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    // No display is needed: the grids are painted into images.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    smallGrid = std::make_unique<GridWindow>(100);
    largeGrid = std::make_unique<GridWindow>(1'000'000);
    std::printf("grids: %d and %d rows\n", smallGrid->Rows(), largeGrid->Rows());

    benchmark::Initialize(&argc, argv);
    qv::bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    largeGrid.reset();
    smallGrid.reset();

    const double* top = reporter.Find("BM_GridPaint/top.ratio");
    const double* last = reporter.Find("BM_GridPaint/last.ratio");
    const double* topReads = reporter.Find("BM_GridPaint/top.reads");
    const double* lastReads = reporter.Find("BM_GridPaint/last.reads");
    if (top != nullptr && last != nullptr) {
        std::printf("grid_paint_ratio: %.3f\n", std::max(*top, *last));
    } else {
        std::printf("grid_paint_ratio: n/a\n");
    }
    if (topReads != nullptr && lastReads != nullptr) {
        std::printf("grid_reads_per_page: %.0f\n", std::max(*topReads, *lastReads));
    } else {
        std::printf("grid_reads_per_page: n/a\n");
    }
    return 0;
}
