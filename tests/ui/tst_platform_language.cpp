// The toolkit's own texts follow the desktop's language: the exit question's standard buttons
// read "Sim" and "Não" under pt_BR and "Yes" and "No" under C, while the program's own text and
// caption stay as written, and so do the delete confirmation's own texts and buttons. The
// platform's own words (what assistive technology reads) follow it too, from the program's
// translations. The toolkit
// reads the language once per process, so each language is tried in a child process of this test
// program, started through RunProgram as the program is.
#include <QCoreApplication>
#include <QProcess>
#include <QtTest>

#include <cstdio>
#include <cstring>

#include "platform/ui/ConfirmDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PlatformTexts.h"
#include "platform/ui/ProgramHost.h"
#include "platform/ui/TApplication.h"
#include "support/ModalBox.h"

using qv::test::ModalBox;

namespace {

constexpr const char* kChildOption = "--show-boxes";

// The child's part: shows the exit question as the main form does (pressing the button asked
// for), then the delete confirmation (pressing Cancel), and writes what each box showed to
// standard output, one box to a line.
QString pressInChild;

QString Describe(const ModalBox& box, int answer) {
    const qv::test::SeenBox& seen = box.Seen();
    return QStringList{seen.caption,
                       seen.text,
                       seen.buttons.join(u','),
                       seen.defaultButton,
                       QString::number(answer),
                       box.Error()}
        .join(u'|');
}

void BoxesBlock() {
    qv::Application->Initialize();
    QStringList lines;
    {
        ModalBox box = ModalBox::Press(pressInChild);
        const int answer = qv::Application->MessageBox("Encerrar a aplicação?", "Terminando",
                                                       qv::mb::YesNo | qv::mb::IconWarning);
        lines << Describe(box, answer);
    }
    {
        ModalBox box = ModalBox::Press("Cancel");
        const bool ok = qv::ConfirmDelete(nullptr);
        lines << Describe(box, ok ? 1 : 0);
    }
    namespace texts = qv::texts;
    lines << QStringList{texts::RowState(qv::DataSetState::Edit), texts::NoValue(),
                         texts::NavigatorName(), texts::NavigatorButtonName(0),
                         texts::PressOutcome(texts::Outcome::Posted, qv::DataSetState::Browse, 7,
                                             7)}
                 .join(u'|');
    std::fputs(lines.join(u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

int RunChild(char* press) {
    pressInChild = QString::fromUtf8(press);
    char name[] = "tst_platform_language";
    char* args[] = {name, nullptr};
    return qv::RunProgram(1, args, BoxesBlock);
}

}  // namespace

class TestPlatformLanguage : public QObject {
    Q_OBJECT

  private slots:
    void platformTextsFollowTheDesktopLanguage_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("press");
        QTest::addColumn<QString>("buttons");
        QTest::addColumn<QString>("defaultButton");
        QTest::addColumn<QString>("words");
        const QString english = "Editing|no value|Record navigator|First record|Posted, row 7 of 7";
        QTest::newRow("pt_BR") << "pt_BR.UTF-8"
                               << "Não"
                               << "Sim,Não"
                               << "Sim"
                               << "Editando|sem valor|Navegador de registros|Primeiro registro|"
                                  "Gravado, linha 7 de 7";
        QTest::newRow("C") << "C.UTF-8"
                           << "No"
                           << "Yes,No"
                           << "Yes" << english;
        // A language without a translation keeps the English texts.
        QTest::newRow("untranslated") << "xx_YY.UTF-8"
                                      << "No"
                                      << "Yes,No"
                                      << "Yes" << english;
    }
    void platformTextsFollowTheDesktopLanguage() {
        QFETCH(QString, lang);
        QFETCH(QString, press);
        QFETCH(QString, buttons);
        QFETCH(QString, defaultButton);
        QFETCH(QString, words);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* other : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) {
            env.remove(QString::fromLatin1(other));
        }
        env.insert("LANG", lang);
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {kChildOption, press});
        QVERIFY(child.waitForFinished(30000));
        const QString error = QString::fromUtf8(child.readAllStandardError());
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QVERIFY2(child.exitCode() == 0, qPrintable(error));
        const QStringList seen = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n');
        const QString no = QString::number(qv::id::No);
        QCOMPARE(seen, (QStringList{
                           "Terminando|Encerrar a aplicação?|" + buttons + "|" + defaultButton +
                               "|" + no + "|",
                           "Confirm|Delete record?|OK,Cancel|OK|0|",
                           words,
                       }));
    }
};

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], kChildOption) == 0) {
        return RunChild(argv[2]);
    }
    QCoreApplication app(argc, argv);
    TestPlatformLanguage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_platform_language.moc"
