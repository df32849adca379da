// Where a window's frame goes on a screen: its designed place where it fits, else moved the least
// that brings it inside the available area, and reduced only where it is larger than the area.
#include <QtTest>

#include "platform/ui/ScreenPlacement.h"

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
};

QTEST_APPLESS_MAIN(TestScreenPlacement)
#include "tst_screen_placement.moc"
