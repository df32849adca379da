// The grid over ten million rows under a limit of address space: what the grid and the toolkit
// keep must not grow with the rows. A structure of one entry a row (a header section each) took
// about 84 MB more than the rows at this size, and its allocation failed inside the toolkit,
// which ended the program. The limit is set once the rows are held, so this program runs this
// one case alone.
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QWidget>

#include <sys/resource.h>

#include <fstream>
#include <string>

#include "platform/core/TComponent.h"
#include "platform/data/RowStore.h"
#include "platform/data/TDataSet.h"
#include "platform/data/TDataSource.h"
#include "platform/ui/DBGridView.h"
#include "platform/ui/TDBGrid.h"

namespace {

constexpr std::size_t kRows = 10'000'000;
// Room above what the process maps once the rows are held: enough for a window, its fonts and
// its painting, not for a structure of 8 bytes a row.
constexpr long long kRoomBytes = 112LL * 1024 * 1024;

// A table of kRows rows of one small integer (about two bytes each in the row store), read-only.
class ManyRows : public qv::TDataSet {
  protected:
    OpenResult InternalOpen() override {
        OpenResult result;
        result.columns.push_back({"N", qv::FieldType::Integer, 0, false, true, true, false});
        result.rows = qv::RowStore(1);
        for (std::size_t i = 0; i < kRows; ++i) {
            result.rows.BeginRow();
            result.rows.AddInteger(static_cast<std::int64_t>(i % 10));
            result.rows.EndRow();
        }
        result.tableName = "Many";
        result.readOnlyReason = "it is a test table";
        return result;
    }
    std::vector<qv::Value> InternalInsert(const std::vector<qv::Value>& row,
                                          const std::vector<bool>&) override {
        return row;
    }
    std::vector<qv::Value> InternalUpdate(const std::vector<qv::Value>&,
                                          const std::vector<qv::Value>& edited,
                                          const std::vector<bool>&) override {
        return edited;
    }
    void InternalDelete(const std::vector<qv::Value>&) override {}
    std::optional<std::vector<qv::Value>> InternalReadRow(
        const std::vector<qv::Value>& original) override {
        return original;
    }
};

// The process's mapped address space now, from /proc/self/status (VmSize, in KiB).
long long MappedBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmSize:", 0) == 0) {
            return std::stoll(line.substr(7)) * 1024;
        }
    }
    return -1;
}

}  // namespace

class TestGridMemory : public QObject {
    Q_OBJECT

  private slots:
    void tenMillionRowsUnderALimit();
};

void TestGridMemory::tenMillionRowsUnderALimit() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    QSKIP("a sanitizer's own allocator needs more room than the limit leaves");
#endif
    qv::TComponent root;
    auto& dataSet = root.CreateComponent<ManyRows>();
    auto& source = root.CreateComponent<qv::TDataSource>();
    auto& grid = root.CreateComponent<qv::TDBGrid>();
    QWidget window;
    // Small enough that the toolkit converts its images on this thread: a helper thread would
    // need a stack the limit leaves no room for.
    window.resize(300, 200);
    grid.Widget()->setParent(&window);
    grid.SetBounds(4, 4, 290, 190);
    grid.SetDataSource(&source);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    grid.Widget()->grab();  // fonts and the first paint before the limit

    dataSet.Open();  // not linked yet: the grid knows nothing of the rows
    QCOMPARE(dataSet.RowsHeld(), static_cast<int>(kRows));
    const long long mapped = MappedBytes();
    QVERIFY(mapped > 0);
    const rlimit limit{static_cast<rlim_t>(mapped + kRoomBytes),
                       static_cast<rlim_t>(mapped + kRoomBytes)};
    QCOMPARE(setrlimit(RLIMIT_AS, &limit), 0);

    // The grid is given the open table, shows it, and goes to the last row and back.
    source.SetDataSet(&dataSet);
    QApplication::processEvents();
    qv::DBGridView& view = grid.View();
    QVERIFY(view.verticalHeader()->count() < 100);  // a screenful, never one a row
    QVERIFY(view.model()->rowCount() < 100);
    QCOMPARE(view.model()->index(0, 0).data().toString(), QString("0"));
    dataSet.Last();
    QApplication::processEvents();
    view.viewport()->grab();
    const QScrollBar& bar = *view.verticalScrollBar();
    QCOMPARE(bar.value(), bar.maximum());
    QCOMPARE(bar.maximum() + bar.pageStep(), static_cast<int>(kRows));
    QCOMPARE(view.currentIndex().data().toString(), QString::number((kRows - 1) % 10));
    dataSet.First();
    QApplication::processEvents();
    view.viewport()->grab();
    QCOMPARE(bar.value(), 0);
    QCOMPARE(view.currentIndex().row(), 0);
}

QTEST_MAIN(TestGridMemory)
#include "tst_grid_memory.moc"
