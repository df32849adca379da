// How long the window goes without painting, measured inside one process on the offscreen
// platform: the real table over a large Shippers file, with a grid and a navigator linked to it.
//
//   bench_freeze FILE [RUNS]     (FILE: a generated Shippers table, e.g. of 10,000,000 rows)
//   bench_freeze --long-text [RUNS]
//   bench_freeze --server [RUNS]
//
// With FILE, each run opens the table afresh and measures the longest stretch between two paints
// of the grid (a timer asks for a repaint every 2 ms, so a window that is free paints at once)
// from the moment named until every row is held:
//   arriving      from the end of the open (the first rows shown) while the rest arrive;
//   ctrl_end      Ctrl+End pressed in the grid 200 ms after the open, as rows arrive;
//   last          the navigator's Last pressed 200 ms after the open, as rows arrive;
//   record_count  the table's RecordCount asked 200 ms after the open, as rows arrive (as an
//                 event handler of the program would ask it);
//   refresh       the navigator's Refresh pressed 200 ms after the open, as rows arrive, on the
//                 eleventh row (Refresh comes back to the row it was on);
//   post          a changed cell posted 200 ms after the open, as rows arrive;
//   delete        the twenty-first row deleted 200 ms after the open, as rows arrive (a row of
//                 the file goes each run: the table is a generated one).
// Prints each case's runs, then "freeze_<case>_ms: X" (median of the runs) and
// "worst_freeze_ms: X", the largest of the medians.
//
// With --server: a PostgreSQL server of the bench's own (started as the tests start theirs, a
// cluster in a temporary folder on a Unix socket), a two-row Shippers table on it, opened by the
// real table under the grid. Each run stops the table's backend (SIGSTOP), posts a changed cell,
// and continues the backend 10 s after it stopped (from a thread of the bench's, so that a frozen
// window cannot delay it); it measures the longest stretch between two paints of the grid from
// the post's start until both the post returned and the backend was continued, with the default
// busy timeout. Prints each run, then "pg_worst_freeze_ms: X", the largest of the runs.
//
// With --long-text: a table of three rows whose first row holds a 200 MB text; the time from a
// key press in the grid (Right, Left, Down, Up in turn, the long text's row current or moved to)
// until the grid has repainted, over 28 presses; prints "long_text_key_ms: X" (the median).
#include <signal.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "MedianReporter.h"
#include "PgTestServer.h"
#include "app/StandardProviders.h"
#include "platform/ado/ProviderRegistry.h"
#include "platform/ado/TADOTable.h"
#include "platform/ado/postgresql/PostgresProvider.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TField.h"
#include "platform/ui/ComponentRuntime.h"
#include "platform/ui/DBGridView.h"
#include "platform/ui/TDBGrid.h"
#include "platform/ui/TDBNavigator.h"

namespace {

// The longest time between two paints of a widget since Reset().
class PaintGaps : public QObject {
  public:
    // Watches `widget`, asking it to repaint every 2 ms until Stop().
    explicit PaintGaps(QWidget* widget) {
        widget->installEventFilter(this);
        tick_.setInterval(2);
        QObject::connect(&tick_, &QTimer::timeout, [widget] { widget->update(); });
        tick_.start();
    }
    void Stop() { tick_.stop(); }
    void Reset() {
        longest_ = 0;
        clock_.start();
        last_ = 0;
    }
    // The longest gap, the one still open counted too.
    double LongestMs() const {
        return static_cast<double>(std::max(longest_, clock_.nsecsElapsed() - last_)) / 1e6;
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && clock_.isValid()) {
            const qint64 now = clock_.nsecsElapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        }
        return false;
    }

  private:
    QTimer tick_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

// The main form's parts: the table, a grid and a navigator, in one window.
class Desk {
  public:
    explicit Desk(qv::TDataSet& dataSet)
        : dataSet_(dataSet),
          source_(root_.CreateComponent<qv::TDataSource>()),
          grid_(root_.CreateComponent<qv::TDBGrid>()),
          navigator_(root_.CreateComponent<qv::TDBNavigator>()) {
        window_.resize(760, 400);
        grid_.Widget()->setParent(&window_);
        grid_.SetBounds(8, 8, 633, 289);
        navigator_.Widget()->setParent(&window_);
        navigator_.SetBounds(8, 310, 240, 25);
        source_.SetDataSet(&dataSet_);
        grid_.SetDataSource(&source_);
        navigator_.SetDataSource(&source_);
        window_.show();
        QApplication::processEvents();
    }

    qv::DBGridView& View() const { return grid_.View(); }
    qv::TDBNavigator& Navigator() const { return navigator_; }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) const {
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(&View(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods);
        QApplication::sendEvent(&View(), &release);
    }

  private:
    qv::TComponent root_;
    qv::TDataSet& dataSet_;
    qv::TDataSource& source_;
    qv::TDBGrid& grid_;
    qv::TDBNavigator& navigator_;
    QWidget window_;  // after root_: destroyed first, freeing the widgets with it
};

// Runs the event loop until `done` or `ms` milliseconds passed.
template <class Done>
void RunUntil(Done done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

double FreezeRun(const std::string& file, const std::string& what) {
    qv::TADOTable table;
    table.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file +
                              ";Persist Security Info=False");
    table.SetTableName("Shippers");
    table.SetCursorType(qv::TCursorType::ctStatic);
    Desk desk(table);
    PaintGaps gaps(desk.View().viewport());
    table.Open();
    desk.View().setFocus();
    if (what == "arriving") {
        gaps.Reset();
    } else {
        RunUntil([] { return false; }, 200);
        gaps.Reset();
        try {
            if (what == "ctrl_end") {
                desk.Key(Qt::Key_End, Qt::ControlModifier);
            } else if (what == "last") {
                desk.Navigator().BtnClick(qv::TNavigateBtn::nbLast);
            } else if (what == "record_count") {
                (void)table.RecordCount();
            } else if (what == "delete") {
                table.MoveBy(20);
                table.Delete();
            } else if (what == "refresh") {
                table.MoveBy(10);
                desk.Navigator().BtnClick(qv::TNavigateBtn::nbRefresh);
            } else {
                table.Edit();
                table.Field(1).SetAsString(table.Field(1).AsString() == "x" ? "y" : "x");
                table.Post();
            }
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s: %s\n", what.c_str(), error.what());
        }
    }
    RunUntil([&] { return !table.Reading(); }, 120000);
    const double longest = gaps.LongestMs();
    gaps.Stop();
    table.Close();
    return longest;
}

int Freeze(const std::string& file, int runs) {
    const std::vector<std::string> cases{"arriving", "ctrl_end", "last",  "record_count",
                                         "refresh",  "post",     "delete"};
    std::vector<std::vector<double>> times(cases.size());
    for (int run = 0; run < runs; ++run) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const std::size_t c = run % 2 == 0 ? i : cases.size() - 1 - i;
            times[c].push_back(FreezeRun(file, cases[c]));
        }
    }
    double worst = 0;
    for (std::size_t c = 0; c < cases.size(); ++c) {
        std::printf("longest stretch without a paint, %s:", cases[c].c_str());
        for (const double t : times[c]) {
            std::printf(" %.1f", t);
        }
        std::printf(" ms\n");
    }
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const double median = qv::bench::Median(times[c]);
        worst = std::max(worst, median);
        std::printf("freeze_%s_ms: %.1f\n", cases[c].c_str(), median);
    }
    std::printf("worst_freeze_ms: %.1f\n", worst);
    return 0;
}

// One post on a server whose backend stops for 10 s; the longest stretch without a paint.
double ServerFreezeRun(qv::test::PgTestServer& server, int run) {
    qv::TADOTable table;
    table.SetConnectionString("Provider=PgFreeze");
    table.SetTableName("Shippers");
    Desk desk(table);
    PaintGaps gaps(desk.View().viewport());
    table.Open();
    std::vector<int> backends;
    {
        qv::test::PgSession admin(server.Conninfo());
        for (const auto& row : admin.Query(
                 "SELECT pid FROM pg_stat_activity WHERE application_name = 'bench_freeze'")) {
            backends.push_back(std::stoi(row[0].Text()));
        }
    }
    for (const int pid : backends) {
        ::kill(pid, SIGSTOP);
    }
    std::atomic<bool> resumed{false};
    std::thread resume([backends, &resumed] {
        std::this_thread::sleep_for(std::chrono::seconds(10));
        for (const int pid : backends) {
            ::kill(pid, SIGCONT);
        }
        resumed = true;
    });
    gaps.Reset();
    try {
        table.Edit();
        table.FindField("Phone")->SetAsString("(11) " + std::to_string(run));
        table.Post();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "post: %s\n", error.what());
    }
    RunUntil([&] { return resumed.load(); }, 20000);
    resume.join();
    const double longest = gaps.LongestMs();
    gaps.Stop();
    table.Close();
    return longest;
}

int ServerFreeze(int runs) {
    std::string why;
    const std::unique_ptr<qv::test::PgTestServer> server = qv::test::PgTestServer::Make(why);
    if (!server) {
        std::fprintf(stderr, "bench_freeze --server: no server: %s\n", why.c_str());
        return 1;
    }
    const std::string conninfo =
        server->Conninfo("postgres", "options='-c search_path=bench_freeze'");
    qv::test::PgSession(server->Conninfo()).Execute(R"sql(
DROP SCHEMA IF EXISTS bench_freeze CASCADE; CREATE SCHEMA bench_freeze;
CREATE TABLE bench_freeze."Shippers" (
    "ShipperID" integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
    "CompanyName" varchar(40) NOT NULL, "Phone" varchar(24));
INSERT INTO bench_freeze."Shippers" ("CompanyName", "Phone")
    VALUES ('Cargas Lua Nova', '1'), ('Via Costeira', '2');
)sql");
    qv::ProviderRegistry::Instance().Register(
        "PgFreeze",
        std::make_unique<qv::PostgresProvider>(conninfo + " application_name=bench_freeze"));
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        times.push_back(ServerFreezeRun(*server, run));
    }
    std::printf(
        "longest stretch without a paint of the grid (asked every 2 ms) during a post while its "
        "backend is stopped for 10 s (default busy timeout):");
    for (const double t : times) {
        std::printf(" %.1f", t);
    }
    std::printf(" ms\npg_worst_freeze_ms: %.1f\n", *std::max_element(times.begin(), times.end()));
    return 0;
}

// Three rows, the first holding a text of 200 MB; read-only.
class LongText : public qv::TDataSet {
  protected:
    OpenResult InternalOpen() override {
        OpenResult result;
        result.columns = {{"ID", qv::FieldType::Integer, 0, false, true, true, false},
                          {"Notes", qv::FieldType::String, 0, false, false, false, false},
                          {"Phone", qv::FieldType::String, 24, false, false, false, false}};
        result.rows = qv::RowStore(3);
        const std::string text(200 * 1000 * 1000, 'w');
        for (int i = 0; i < 3; ++i) {
            result.rows.BeginRow();
            result.rows.AddInteger(i + 1);
            result.rows.AddText(i == 0 ? std::string_view(text) : std::string_view("short"));
            result.rows.AddText("(11) 5555-0000");
            result.rows.EndRow();
        }
        result.tableName = "Notes";
        result.readOnlyReason = "it is a benchmark's table";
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

int LongTextKeys(int runs) {
    LongText table;
    Desk desk(table);
    table.Open();
    desk.View().setFocus();
    desk.Key(Qt::Key_Right);  // the long text's column
    QApplication::processEvents();
    const int keys[] = {Qt::Key_Right, Qt::Key_Left, Qt::Key_Down, Qt::Key_Up};
    std::vector<double> times;
    for (int i = 0; i < runs * 4; ++i) {
        QElapsedTimer clock;
        clock.start();
        desk.Key(keys[i % 4]);
        desk.View().viewport()->repaint();
        QApplication::processEvents();
        times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("key press with a 200 MB text in the current row:");
    for (const double t : times) {
        std::printf(" %.2f", t);
    }
    std::printf(" ms\nlong_text_key_ms: %.2f\n", qv::bench::Median(times));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: bench_freeze FILE [RUNS] | --long-text [RUNS] | --server [RUNS]\n");
        return 2;
    }
    QApplication app(argc, argv);
    qv::ComponentRuntime runtime;  // rows taken in, and waits for rows run, as in the program
    qv::RegisterStandardProviders();
    const std::string what = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : what == "--server" ? 3 : 7;
    if (what == "--server") {
        return ServerFreeze(runs);
    }
    return what == "--long-text" ? LongTextKeys(runs) : Freeze(what, runs);
}
