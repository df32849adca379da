// A write that waits (a file another program holds locked, a server whose backend stopped) while
// the window is shown, as in the program: the real table data set under a grid in a window on
// the offscreen platform, with the component runtime's poster and waiter installed. While the
// post waits, the window paints with the busy pointer and refuses a typed key and a request to
// close it; afterwards the outcome is the one a post that blocked would have had.
#include <gtest/gtest.h>
#include <signal.h>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "OtherProgram.h"
#include "PgTestServer.h"
#include "StoppableMount.h"
#include "TestDatabase.h"
#include "app/StandardProviders.h"
#include "platform/ado/ChangeRefusal.h"
#include "platform/ado/ProviderRegistry.h"
#include "platform/ado/TADOTable.h"
#include "platform/ado/postgresql/PostgresProvider.h"
#include "platform/core/Exceptions.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TField.h"
#include "platform/ui/ComponentRuntime.h"
#include "platform/ui/DBGridView.h"
#include "platform/ui/TDBGrid.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using Row = std::vector<Value>;

// Runs the event loop until `done()`, for at most a minute (a bound, not a measure).
bool WaitFor(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 60000) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
  public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// The table under a grid in a shown window.
class Desk {
  public:
    explicit Desk(TADOTable& table)
        : source_(root_.CreateComponent<TDataSource>()), grid_(root_.CreateComponent<TDBGrid>()) {
        window_.resize(640, 300);
        grid_.Widget()->setParent(&window_);
        grid_.SetBounds(8, 8, 600, 260);
        source_.SetDataSet(&table);
        grid_.SetDataSource(&source_);
        window_.show();
        QApplication::processEvents();
    }
    QWidget& Window() { return window_; }
    QWidget* Viewport() const { return grid_.View().viewport(); }

  private:
    TComponent root_;
    TDataSource& source_;
    TDBGrid& grid_;
    QWidget window_;  // after root_: destroyed first, freeing the widgets with it
};

// What the first event the loop ran during a post saw, and what it tried: the post still
// under way, the busy pointer, a repaint, and a typed key and a close, both to be refused.
struct Seen {
    bool ran = false;
    bool posting = false;
    bool busy = false;
    int paints = 0;
    bool stillOpen = false;
};

// Posts `table`'s pending row with a probe queued to run at the first turn of an event loop,
// which only a post that lets the window paint gives it. `then` runs in the probe, last (it
// ends the wait, or lets it end by itself). Returns the post's error message, or "(written)".
std::string PostWithProbe(TADOTable& table, Desk& desk, Seen& seen,
                          const std::function<void()>& then = {}) {
    QTimer::singleShot(0, &desk.Window(), [&] {
        seen.ran = true;
        seen.posting = table.State() == DataSetState::Edit;
        const QCursor* cursor = QGuiApplication::overrideCursor();
        seen.busy = cursor != nullptr && cursor->shape() == Qt::WaitCursor;
        PaintCounter counter(desk.Viewport());
        desk.Viewport()->repaint();
        seen.paints = counter.paints;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, "Z");
        QApplication::sendEvent(desk.Viewport(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Z, Qt::NoModifier, "Z");
        QApplication::sendEvent(desk.Viewport(), &release);
        desk.Window().close();
        seen.stillOpen = desk.Window().isVisible();
        if (then) {
            then();
        }
    });
    try {
        table.Post();
    } catch (const Exception& error) {
        return error.Message();
    }
    return "(written)";
}

void ExpectPaintedAndRefusedInput(const Seen& seen) {
    EXPECT_TRUE(seen.ran) << "no event ran while the post waited";
    EXPECT_TRUE(seen.posting);
    EXPECT_TRUE(seen.busy) << "no busy pointer while the post waited";
    EXPECT_GT(seen.paints, 0) << "the grid did not repaint while the post waited";
    EXPECT_TRUE(seen.stillOpen) << "a close was taken while the post waited";
}

class WriteWaitTest : public ::testing::Test {
  protected:
    // A table on the Shippers table of `file`, waiting 1 s for another program's lock.
    static void Describe(TADOTable& table, const fs::path& file) {
        table.UseDatabaseSettings(test::WithBusyTimeout(1000));
        table.SetConnectionString(test::ConnectionFor(file));
        table.SetTableName("Shippers");
    }
    test::TempFolder temp_;
};

// A file another program holds the write lock of, in either journal mode: the lock let go
// during the wait (the change is written) or held past the busy timeout (refused in the same
// words as ever, the typed value kept pending).
TEST_F(WriteWaitTest, APostOnALockedFilePaintsAndRefusesInputThenEndsAsEver) {
    struct Case {
        const char* name;
        bool wal;
        bool letGo;
    };
    for (const Case& c : {Case{"rollback journal, let go", false, true},
                          Case{"rollback journal, held", false, false},
                          Case{"WAL, let go", true, true}, Case{"WAL, held", true, false}}) {
        SCOPED_TRACE(c.name);
        const fs::path file =
            temp_ / (std::string(c.wal ? "wal" : "journal") + (c.letGo ? "-go" : "-held") + ".db");
        test::MakeDatabase(
            file, std::string(c.wal ? "PRAGMA journal_mode = WAL;" : "") + test::kShippersSql);
        TADOTable table;
        Describe(table, file);
        Desk desk(table);
        table.Open();
        test::OtherProgram other(file);
        other.Execute("BEGIN IMMEDIATE");
        table.Edit();
        table.FindField("Phone")->SetAsString("(11) 9999-0001");
        Seen seen;
        const std::string outcome = PostWithProbe(table, desk, seen, [&] {
            if (c.letGo) {
                other.Execute("ROLLBACK");
            }
        });
        ExpectPaintedAndRefusedInput(seen);
        EXPECT_TRUE(desk.Window().isVisible());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        if (c.letGo) {
            EXPECT_EQ(outcome, "(written)");
            EXPECT_EQ(table.State(), DataSetState::Browse);
        } else {
            EXPECT_EQ(outcome, refusal::Locked(1000));
            EXPECT_EQ(table.State(), DataSetState::Edit);
            other.Execute("ROLLBACK");
        }
        EXPECT_EQ(table.FindField("Phone")->AsString(), "(11) 9999-0001");
        EXPECT_EQ(table.FindField("CompanyName")->AsString(), "Cargas Lua Nova");  // no "Z"
        EXPECT_EQ(other.Ask("query SELECT \"Phone\" FROM \"Shippers\" WHERE \"ShipperID\" = 1"),
                  (std::vector<std::string>{c.letGo ? "row (11) 9999-0001" : "row (11) 4000-1001",
                                            "ok"}));
        if (!c.letGo) {
            EXPECT_NO_THROW(table.Post());  // the lock let go, the kept change goes through
        }
        table.Close();
    }
}

// Rows the background reader brings while a post waits are left with it, and taken in once
// the post is over: the rows held stay as the post found them meanwhile.
TEST_F(WriteWaitTest, RowsArrivingDuringAWaitingPostAreTakenInAfterIt) {
    const fs::path file = temp_ / "many.db";
    const int rows = 200000;
    test::MakeGeneratedShippers(file, rows, true);
    TADOTable table;
    Describe(table, file);
    Desk desk(table);
    table.Open();
    ASSERT_TRUE(table.Reading());  // the rows read meanwhile are taken only by an event loop
    test::OtherProgram other(file);
    other.Execute("BEGIN IMMEDIATE");
    table.Edit();
    table.FindField("Phone")->SetAsString("(11) 9999-0002");
    const int held = table.RowsHeld();
    std::vector<int> heldDuring;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] { heldDuring.push_back(table.RowsHeld()); });
    watch.start();
    Seen seen;
    const std::string outcome = PostWithProbe(table, desk, seen);
    watch.stop();
    EXPECT_EQ(table.RowsHeld(), held);
    ExpectPaintedAndRefusedInput(seen);
    EXPECT_EQ(outcome, refusal::Locked(1000));
    ASSERT_FALSE(heldDuring.empty());
    EXPECT_EQ(heldDuring, std::vector<int>(heldDuring.size(), held));
    other.Execute("ROLLBACK");
    EXPECT_TRUE(WaitFor([&] { return !table.Reading(); }));
    EXPECT_EQ(table.RowsHeld(), rows);
    EXPECT_EQ(table.State(), DataSetState::Edit);
    EXPECT_NO_THROW(table.Post());
    EXPECT_EQ(other.Ask("query SELECT \"Phone\" FROM \"Shippers\" WHERE \"ShipperID\" = 1"),
              (std::vector<std::string>{"row (11) 9999-0002", "ok"}));
}

// A file system that stops answering during a post: the window paints until the write's bound,
// and the post then ends as it always did there (whether the change was written is not known,
// the table becomes read-only, the typed value stays).
TEST_F(WriteWaitTest, APostOnAStoppedFileSystemPaintsUntilItsBoundThenSaysSo) {
    fs::create_directories(temp_ / "source");
    test::MakeDatabase(temp_ / "source" / "stops.db", test::kShippersSql);
    test::StoppableMount mount(temp_ / "source", temp_ / "mounted", 0);
    if (!mount.Ready()) {
        GTEST_SKIP() << "the test file system cannot mount here";
    }
    const fs::path file = temp_ / "mounted" / "stops.db";
    TADOTable table;
    Describe(table, file);
    Desk desk(table);
    table.Open();
    table.Edit();
    table.FindField("CompanyName")->SetAsString("Edited while it stopped");
    mount.Stop();
    Seen seen;
    const std::string outcome = PostWithProbe(table, desk, seen);
    ExpectPaintedAndRefusedInput(seen);
    EXPECT_EQ(outcome,
              "Cannot write to table \"Shippers\" of the database \"" + file.string() +
                  "\" (file " + file.string() +
                  "): the file system holding it does not answer (nothing came back within 4 s), "
                  "so whether this change was written is not known. Your values stay in the row, "
                  "but the table cannot be changed any more: check that its drive or network "
                  "share is connected and working, then open the table again to see what it "
                  "holds.");
    EXPECT_EQ(table.State(), DataSetState::Edit);
    EXPECT_EQ(table.FindField("CompanyName")->AsString(), "Edited while it stopped");
    EXPECT_FALSE(table.CanModify());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    mount.Resume();  // the abandoned post ends, and lets the connection go, on its own
    table.Cancel();
    table.Close();
}

constexpr const char* kAudited = R"sql(
CREATE TABLE "Shippers" ("ShipperID" integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
                         "CompanyName" varchar(40) NOT NULL, "Phone" varchar(24));
INSERT INTO "Shippers" ("CompanyName", "Phone") VALUES ('Cargas Lua Nova', '1'), ('Via Costeira', '2');
CREATE TABLE "Audit" ("What" text);
CREATE FUNCTION audit() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN INSERT INTO "Audit" VALUES (TG_OP); RETURN NULL; END $$;
CREATE TRIGGER audit AFTER INSERT OR UPDATE OR DELETE ON "Shippers" FOR EACH ROW EXECUTE FUNCTION audit();
)sql";

// A server whose backend stops (SIGSTOP) during a post: the window paints while our deadline
// runs, and the post then goes on through a new connection and is written once, as ever.
TEST_F(WriteWaitTest, APostOnAStoppedBackendPaintsAndRefusesInputThenIsWrittenOnce) {
    test::PgTestServer* server = test::PgTestServer::Shared();
    if (server == nullptr) {
        GTEST_SKIP() << test::PgTestServer::WhyNot();
    }
    test::PgSession admin(server->Conninfo());
    admin.Execute("DROP SCHEMA IF EXISTS write_wait CASCADE; CREATE SCHEMA write_wait");
    const std::string conninfo =
        server->Conninfo("postgres", "options='-c search_path=write_wait'");
    test::PgSession(conninfo).Execute(kAudited);
    ProviderRegistry::Instance().Register(
        "PgWait",
        std::make_unique<PostgresProvider>(conninfo + " application_name=write_wait", 300));
    TADOTable table;
    table.UseDatabaseSettings(test::WithBusyTimeout(1000));
    table.SetConnectionString("Provider=PgWait");
    table.SetTableName("Shippers");
    Desk desk(table);
    table.Open();
    // The table's backend among them (a reader's, done with, may be ending already).
    std::vector<int> stopped;
    for (const Row& pid :
         admin.Query("SELECT pid FROM pg_stat_activity WHERE application_name = 'write_wait'")) {
        if (::kill(std::stoi(pid[0].Text()), SIGSTOP) == 0) {
            stopped.push_back(std::stoi(pid[0].Text()));
        }
    }
    ASSERT_FALSE(stopped.empty());
    table.Edit();
    table.FindField("Phone")->SetAsString("11");
    Seen seen;
    const std::string outcome = PostWithProbe(table, desk, seen);
    for (const int pid : stopped) {
        ::kill(pid, SIGCONT);
    }
    ExpectPaintedAndRefusedInput(seen);
    EXPECT_EQ(outcome, "(written)");
    EXPECT_EQ(table.State(), DataSetState::Browse);
    EXPECT_EQ(table.FindField("CompanyName")->AsString(), "Cargas Lua Nova");
    EXPECT_EQ(
        test::PgSession(conninfo).Query(
            R"(SELECT (SELECT count(*) FROM "Audit"), "Phone" FROM "Shippers" WHERE "ShipperID" = 1)"),
        (std::vector<Row>{{"1", "11"}}));
    table.Close();
}

}  // namespace
}  // namespace qv

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    qv::ComponentRuntime runtime;  // rows taken in, and waits run, as in the program
    qv::RegisterStandardProviders();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
