// Where a window's frame goes on a screen: its designed place where it fits, else moved the least
// that brings it inside the available area, and reduced only where it is larger than the area;
// and the main form's controls in a window reduced below its design: every one reached, at its
// designed place and size, by scrolling the client area.
#include <QAbstractButton>
#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "app/StandardProviders.h"
#include "forms/Unit1.h"
#include "platform/ui/DBGridView.h"
#include "platform/ui/ScreenPlacement.h"
#include "platform/ui/TApplication.h"
#include "platform/ui/ToolkitApplication.h"
#include "support/SampleDrive.h"

namespace {

// The part of the window's client area that the scroll bars leave to the controls.
QRect Room(const qv::TForm& form) {
    QRect room = form.Widget()->rect();
    const QScrollBar* down = form.ScrollBar(Qt::Vertical);
    const QScrollBar* across = form.ScrollBar(Qt::Horizontal);
    if (down->isVisible()) {
        room.setRight(down->geometry().left() - 1);
    }
    if (across->isVisible()) {
        room.setBottom(across->geometry().top() - 1);
    }
    return room;
}

// A control's designed bounds, where the form's client origin puts them now.
QRect Placed(const qv::TForm& form, const qv::TControl& control) {
    return QRect(control.Left(), control.Top(), control.Width(), control.Height())
        .translated(form.ClientOrigin());
}

}  // namespace

class TestScreenPlacement : public QObject {
    Q_OBJECT

  private slots:
    void fitWithin_data() {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("placed");
        const QRect design(192, 114, 783, 540);
        QTest::newRow("fits: as designed") << design << QRect(0, 0, 1280, 1024) << design;
        QTest::newRow("exactly the area")
            << QRect(0, 0, 800, 600) << QRect(0, 0, 800, 600) << QRect(0, 0, 800, 600);
        // Twice the toolkit's scale on 1920x1200: 960x600 device-independent pixels.
        QTest::newRow("scale 2: moved up and left")
            << design << QRect(0, 0, 960, 600) << QRect(177, 60, 783, 540);
        QTest::newRow("small screen: moved")
            << design << QRect(0, 0, 800, 600) << QRect(17, 60, 783, 540);
        QTest::newRow("panel at the top: below it")
            << QRect(100, 0, 400, 300) << QRect(0, 32, 1280, 992) << QRect(100, 32, 400, 300);
        QTest::newRow("left of the screen: moved right")
            << QRect(-50, 100, 400, 300) << QRect(0, 0, 1280, 1024) << QRect(0, 100, 400, 300);
        QTest::newRow("larger than the area: reduced to it")
            << design << QRect(0, 0, 640, 512) << QRect(0, 0, 640, 512);
        QTest::newRow("too wide only: reduced in width")
            << design << QRect(0, 0, 640, 800) << QRect(0, 114, 640, 540);
        QTest::newRow("second screen: kept on it")
            << QRect(1500, 100, 783, 540) << QRect(1280, 0, 1920, 1200)
            << QRect(1500, 100, 783, 540);
        QTest::newRow("no screen: as designed") << design << QRect() << design;
    }
    void fitWithin() {
        QFETCH(QRect, frame);
        QFETCH(QRect, available);
        QFETCH(QRect, placed);
        QCOMPARE(qv::FitWithin(frame, available), placed);
    }

    // The window as the toolkit's scale 2 leaves it on a 1280x1024 screen (640x512
    // device-independent pixels, the frame included), and smaller still: the controls keep
    // their designed places and sizes in a client area that scrolls, each control taking the
    // focus is scrolled into sight, and the far corner of the design can be reached.
    void aReducedWindowScrollsToEveryControl_data() {
        QTest::addColumn<QSize>("outer");
        QTest::newRow("scale 2 on 1280x1024") << QSize(640, 512);
        QTest::newRow("too low only") << QSize(840, 400);
        QTest::newRow("narrow and low") << QSize(300, 200);
    }
    void aReducedWindowScrollsToEveryControl() {
        QFETCH(QSize, outer);
        QTemporaryDir drive;
        qv::TApplication application("/usr/bin/tst_screen_placement");
        qv::test::UseFreshSampleDatabase(drive, application);
        application.Initialize();
        qv::Application->CreateForm<TForm1>(Form1);
        Form1->Show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1->Widget()));
        // As designed: nothing to scroll, the controls at their places.
        QVERIFY(!Form1->ScrollBar(Qt::Vertical)->isVisible());
        QVERIFY(!Form1->ScrollBar(Qt::Horizontal)->isVisible());
        QCOMPARE(Form1->Button1->Widget()->geometry(), QRect(579, 480, 94, 20));

        const QMargins frame = Form1->FrameMargins();
        Form1->Widget()->resize(outer.shrunkBy(frame));
        const QRect room = Room(*Form1);
        QVERIFY(Form1->ScrollBar(Qt::Vertical)->isVisible());
        QCOMPARE(Form1->ScrollBar(Qt::Horizontal)->isVisible(), outer.width() < 783);
        const std::vector<qv::TControl*> controls = {Form1->DBGrid1, Form1->DBNavigator1,
                                                     Form1->Button1};
        for (qv::TControl* control : controls) {
            control->Widget()->setFocus(Qt::TabFocusReason);
            QTRY_COMPARE(QApplication::focusWidget(), control->Widget());
            const QRect shown = control->Widget()->geometry();
            QCOMPARE(shown, Placed(*Form1, *control));
            if (shown.width() <= room.width() && shown.height() <= room.height()) {
                QVERIFY2(room.contains(shown), control->Name().c_str());
            } else {
                QVERIFY2(room.intersects(shown), control->Name().c_str());
            }
        }
        // In the grid, the current cell moved by the keys stays in sight.
        qv::DBGridView& grid = Form1->DBGrid1->View();
        grid.setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(grid.hasFocus());
        for (const Qt::Key key : {Qt::Key_End, Qt::Key_Home, Qt::Key_End}) {
            QTest::keyClick(&grid, key);
            QCoreApplication::processEvents();
            const QRect cell = grid.visualRect(grid.currentIndex());
            QVERIFY(cell.isValid());
            const QRect seen(grid.viewport()->mapTo(Form1->Widget(), cell.topLeft()), cell.size());
            QVERIFY2(room.contains(seen) || seen.width() > room.width(), "the current cell");
        }
        // Scrolled to the far end, the right and bottom edges of the design are in the room.
        Form1->ScrollBar(Qt::Vertical)->setValue(Form1->ScrollBar(Qt::Vertical)->maximum());
        Form1->ScrollBar(Qt::Horizontal)->setValue(Form1->ScrollBar(Qt::Horizontal)->maximum());
        const QRect design =
            QRect(0, 0, 783 - frame.left() - frame.right(), 540 - frame.top() - frame.bottom())
                .translated(Form1->ClientOrigin());
        QCOMPARE(design.bottom(), room.bottom());
        if (Form1->ScrollBar(Qt::Horizontal)->isVisible()) {
            QCOMPARE(design.right(), room.right());
        } else {
            QVERIFY(design.right() <= room.right());
        }
        QVERIFY(room.contains(Form1->Button1->Widget()->geometry()));
        QCOMPARE(Form1->Button1->Widget()->geometry(), Placed(*Form1, *Form1->Button1));
        // Back to the designed size: nothing scrolled, the controls where they were designed.
        Form1->Widget()->resize(QSize(783, 540).shrunkBy(frame));
        QVERIFY(!Form1->ScrollBar(Qt::Vertical)->isVisible());
        QCOMPARE(Form1->ClientOrigin(), QPoint());
        QCOMPARE(Form1->DBGrid1->Widget()->geometry(), QRect(72, 176, 633, 289));
        QCOMPARE(Form1->Button1->Widget()->geometry(), QRect(579, 480, 94, 20));
        Form1 = nullptr;
    }

    void initTestCase() { qv::RegisterStandardProviders(); }
};

int main(int argc, char** argv) {
    qv::ToolkitApplication app(argc, argv);
    TestScreenPlacement test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_screen_placement.moc"
