// The main form's title row and its "&Sair" button show their texts whole at every size the
// form scales to. The form's font is given in pixels at 96 per inch, as are the controls' places
// and sizes, and the toolkit multiplies the whole window by its scale (QT_SCALE_FACTOR, or a
// screen's density over 96 per inch such as QT_FONT_DPI=192 gives): ctest runs this program once
// per size, as it is, at scale 1.5 and 2, and at 192 dots per inch, each on a desktop whose
// font is 18 points. Each text is measured with the
// font its widget draws it in against the rectangle the style draws it in.
#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include "app/StandardProviders.h"
#include "forms/Unit1.h"
#include "platform/ui/DBGridView.h"
#include "platform/ui/TApplication.h"
#include "platform/ui/ToolkitApplication.h"
#include "support/SampleDrive.h"

namespace {

// Whether a text of that size fits in room, for a failure message.
QByteArray Fit(const QSizeF& text, const QRect& room) {
    return QStringLiteral("text %1x%2 in %3x%4")
        .arg(text.width())
        .arg(text.height())
        .arg(room.width())
        .arg(room.height())
        .toUtf8();
}

}  // namespace

class TestTextFits : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        qv::RegisterStandardProviders();
        // The size asked of this run took effect: else the case would measure the same size
        // four times.
        const QScreen* screen = QGuiApplication::primaryScreen();
        // The toolkit turns a screen's density above 96 per inch into a device pixel ratio and
        // tells the program 96 per inch; so does it for the desktop's QT_FONT_DPI (this run gives
        // its screen that density through the platform's configuration, as a desktop's server
        // would).
        const double scale = screen->devicePixelRatio() * screen->logicalDotsPerInch() / 96.0;
        if (qEnvironmentVariableIsSet("QT_FONT_DPI")) {
            QCOMPARE(scale, qEnvironmentVariableIntValue("QT_FONT_DPI") / 96.0);
        } else if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
            QCOMPARE(scale, qgetenv("QT_SCALE_FACTOR").toDouble());
        } else {
            QCOMPARE(scale, 1.0);
        }
        // A desktop of large print: the form draws in its own font, whatever the desktop's.
        QFont desktop = QApplication::font();
        desktop.setPointSize(18);
        QApplication::setFont(desktop);
        drive_ = std::make_unique<QTemporaryDir>();
        application_ = std::make_unique<qv::TApplication>("/usr/bin/tst_text_fits");
        qv::test::UseFreshSampleDatabase(*drive_, *application_);
        application_->Initialize();
        qv::Application->CreateForm<TForm1>(Form1);
        Form1->Show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1->Widget()));
    }
    void cleanupTestCase() {
        application_.reset();
        Form1 = nullptr;
    }

    void theExitButtonShowsItsTextWhole() {
        auto* button = static_cast<QAbstractButton*>(Form1->Button1->Widget());
        QCOMPARE(button->text(), QString("&Sair"));
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect contents =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        QVERIFY(button->contentsRect().contains(contents));
        const QSize text = QFontMetrics(button->font()).size(Qt::TextShowMnemonic, button->text());
        QVERIFY2(contents.width() >= text.width() && contents.height() >= text.height(),
                 Fit(text, contents).constData());
    }

    void theTitleRowShowsEachTitleWhole() {
        const QHeaderView* titles = Form1->DBGrid1->View().horizontalHeader();
        QCOMPARE(titles->count(), 3);
        const QFontMetricsF metrics(titles->font());
        for (int i = 0; i < titles->count(); ++i) {
            const QString title =
                titles->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
            QStyleOptionHeader option;
            option.initFrom(titles);
            option.section = i;
            option.text = title;
            option.rect = QRect(titles->sectionViewportPosition(i), 0, titles->sectionSize(i),
                                titles->height());
            const QRect label =
                titles->style()->subElementRect(QStyle::SE_HeaderLabel, &option, titles);
            QVERIFY(titles->contentsRect().contains(label));
            const QSizeF text = metrics.size(Qt::TextSingleLine, title);
            QVERIFY2(label.width() >= text.width() && label.height() >= text.height(),
                     (title.toUtf8() + ": " + Fit(text, label)).constData());
        }
    }

  private:
    std::unique_ptr<QTemporaryDir> drive_;
    std::unique_ptr<qv::TApplication> application_;
};

int main(int argc, char** argv) {
    qv::ToolkitApplication app(argc, argv);
    TestTextFits test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_text_fits.moc"
