// Finding the program's settings: QUELVAR_DATABASE over the user's quelvar.conf over the
// system's, the first system folder over the later ones, a value found empty still counting, and
// values in each of libpq's forms read back as written.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include <map>
#include <optional>
#include <string>

#include "platform/ui/SettingsFiles.h"

namespace {

// Sets or unsets an environment variable for one scope.
class ScopedEnv {
  public:
    // The old value is read in the initialiser list, before the body changes the variable. had_ is
    // kept apart from before_ because qgetenv gives an empty array both for an unset variable and
    // for one set empty, and these tests treat the two as different. The name is kept as a
    // pointer, so it must outlive the object, as a string literal does.
    ScopedEnv(const char* name, const std::optional<QString>& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), before_(qgetenv(name)) {
        // An empty string still sets the variable, to nothing; std::nullopt alone removes it.
        if (value) {
            qputenv(name, value->toUtf8());
        } else {
            qunsetenv(name);
        }
    }
    // Two objects for one variable may be nested: they are destroyed in reverse order, so the
    // inner one puts back the outer one's value and the outer one then puts back what the process
    // started with.
    ~ScopedEnv() {
        if (had_) {
            qputenv(name_, before_);
        } else {
            qunsetenv(name_);
        }
    }
    // A copy would restore the variable a second time, at the end of some other scope.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    bool had_;
    QByteArray before_;
};

// "(none)" stands for a setting that was not found, so a comparison can tell it from one found
// with an empty value, which Value gives as "".
QString Origin(const std::optional<qv::FoundSetting>& setting) {
    return setting ? QString::fromStdString(setting->origin) : QString("(none)");
}
QString Value(const std::optional<qv::FoundSetting>& setting) {
    return setting ? QString::fromStdString(setting->value) : QString("(none)");
}

}  // namespace

// The tests share one temporary folder, which holds a user folder and two system folders. A test
// writes settings files there, points the XDG variables at them through ScopedEnv and then asks
// the program's own lookup. The environment belongs to the whole process, so each ScopedEnv has to
// be alive while the lookup runs.
class TestSettings : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir temp_;
    QString user_, system1_, system2_;

    QString FileIn(const QString& folder) const { return folder + "/quelvar/quelvar.conf"; }
    // A QVERIFY that fails here marks the test as failed but returns from this helper only, so the
    // caller goes on. The file is closed when the function returns, which puts the text on disk
    // before the lookup reads it.
    void Write(const QString& folder, const QByteArray& text) const {
        QVERIFY(QDir().mkpath(folder + "/quelvar"));
        QFile file(FileIn(folder));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

  private slots:
    // QtTest calls this before each test function and before each data row, so a file written for
    // one row can't answer for the next.
    void init() {
        QVERIFY(temp_.isValid());
        user_ = temp_.filePath("user");
        system1_ = temp_.filePath("sys1");
        system2_ = temp_.filePath("sys2");
        for (const QString& folder : {user_, system1_, system2_}) {
            // The result is ignored because the file is usually not there. Removing a file needs
            // permission on its folder, not on the file, so the one left without read permission
            // by unreadableFileIsNamed goes too.
            QFile::remove(FileIn(folder));
        }
    }

    void filesFollowTheXdgFolders() {
        const ScopedEnv home("XDG_CONFIG_HOME", user_);
        // The relative entry in the middle must be dropped without disturbing the order of the
        // folders on either side of it.
        const ScopedEnv dirs("XDG_CONFIG_DIRS", system1_ + ":relative/ignored:" + system2_);
        const std::vector<std::string> expected = {FileIn(user_).toStdString(),
                                                   FileIn(system1_).toStdString(),
                                                   FileIn(system2_).toStdString()};
        QCOMPARE(qv::SettingsFilePaths(), expected);

        // With both variables unset, for the rest of this function, the paths fall back to .config
        // in the home folder and to /etc/xdg.
        const ScopedEnv noHome("XDG_CONFIG_HOME", std::nullopt);
        const ScopedEnv noDirs("XDG_CONFIG_DIRS", std::nullopt);
        const std::vector<std::string> defaults = {
            (QDir::homePath() + "/.config/quelvar/quelvar.conf").toStdString(),
            "/etc/xdg/quelvar/quelvar.conf"};
        QCOMPARE(qv::SettingsFilePaths(), defaults);
    }

    // A null QByteArray() means that no file is written in that folder; an empty setting is
    // written as a file holding "database=".
    void environmentOverUserOverSystem_data() {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("system1");
        QTest::addColumn<QByteArray>("system2");
        QTest::addColumn<QString>("environment");  // "(unset)" for none
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("databaseFrom");  // "env", "user", "sys1", "sys2", "(none)"
        QTest::addColumn<QString>("driveC");
        QTest::addColumn<QString>("driveCFrom");

        QTest::newRow("nothing anywhere")
            << QByteArray() << QByteArray() << QByteArray() << "(unset)"
            << "(none)"
            << "(none)"
            << "(none)"
            << "(none)";
        QTest::newRow("system only")
            << QByteArray() << QByteArray() << QByteArray("database=service=office\n") << "(unset)"
            << "service=office"
            << "sys2"
            << "(none)"
            << "(none)";
        // Each setting is looked up by itself, not file by file: sys1 gives database and hides the
        // one in sys2, but has no drive_c, so that still comes from sys2 as "/srv/second".
        QTest::newRow("first system folder over the next")
            << QByteArray() << QByteArray("database=service=first\n")
            << QByteArray("database=service=second\ndrive_c=/srv/second\n") << "(unset)"
            << "service=first"
            << "sys1"
            << "/srv/second"
            << "sys2";
        QTest::newRow("user over system")
            << QByteArray("database=host=db1 dbname=mine\n")
            << QByteArray("database=service=office\ndrive_c=/srv/office\n") << QByteArray()
            << "(unset)"
            << "host=db1 dbname=mine"
            << "user"
            << "/srv/office"
            << "sys1";
        // The search stops at the user's empty value: database is "" from "user", not
        // "service=office" and not "(none)".
        QTest::newRow("user's empty value clears the system's")
            << QByteArray("database=\n") << QByteArray("database=service=office\n") << QByteArray()
            << "(unset)"
            << ""
            << "user"
            << "(none)"
            << "(none)";
        QTest::newRow("environment over both")
            << QByteArray("database=service=mine\ndrive_c=/home/me/c\n")
            << QByteArray("database=service=office\n") << QByteArray() << "service=env"
            << "service=env"
            << "env"
            << "/home/me/c"
            << "user";
        // Here the environment column is "", which sets the variable empty, unlike "(unset)". The
        // empty value still hides the user's "service=mine".
        QTest::newRow("environment set empty wins")
            << QByteArray("database=service=mine\n") << QByteArray() << QByteArray() << ""
            << ""
            << "env"
            << "(none)"
            << "(none)";
        // The two literals join into one line of the file. The value itself holds '=' signs, so
        // only the first one on the line parts name from value.
        QTest::newRow("a URI with its query")
            << QByteArray(
                   "database=postgresql://clerk@db1:5433/shipping?sslmode=require&"
                   "connect_timeout=5\n")
            << QByteArray() << QByteArray() << "(unset)"
            << "postgresql://clerk@db1:5433/shipping?sslmode=require&connect_timeout=5"
            << "user"
            << "(none)"
            << "(none)";
        QTest::newRow("several hosts, whose commas the file reads as a list")
            << QByteArray(
                   "database=postgresql://db1,db2/shipping?target_session_attrs=read-write\n")
            << QByteArray() << QByteArray() << "(unset)"
            << "postgresql://db1,db2/shipping?target_session_attrs=read-write"
            << "user"
            << "(none)"
            << "(none)";
        // The outer double quotes belong to the file and are taken off; the single quotes inside
        // belong to the value and stay.
        QTest::newRow("quoted words with a quoted value")
            << QByteArray("database=\"host=db1,db2 dbname='ship ping'\"\n") << QByteArray()
            << QByteArray() << "(unset)"
            << "host=db1,db2 dbname='ship ping'"
            << "user"
            << "(none)"
            << "(none)";
        // This one heading is accepted, while [office] is refused in
        // whatIsNotUnderstoodIsTold_data. Lines starting with '#' or ';' are comments.
        QTest::newRow("under [General], among comments")
            << QByteArray(
                   "[General]\n# the office's server\n; kept here\ndatabase=service=office\n")
            << QByteArray() << QByteArray() << "(unset)"
            << "service=office"
            << "user"
            << "(none)"
            << "(none)";
        // A ';' or '#' starts a comment only at the head of a line; inside a value it is plain
        // text, and so are the comma and the spaces.
        QTest::newRow("commas, ';' and '#' kept as written")
            << QByteArray("database=host=/tmp/pg, password=s3cret ; options='-c x=#1'\n")
            << QByteArray() << QByteArray() << "(unset)"
            << "host=/tmp/pg, password=s3cret ; options='-c x=#1'"
            << "user"
            << "(none)"
            << "(none)";
    }

    void environmentOverUserOverSystem() {
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, system1);
        QFETCH(QByteArray, system2);
        QFETCH(QString, environment);
        QFETCH(QString, database);
        QFETCH(QString, databaseFrom);
        QFETCH(QString, driveC);
        QFETCH(QString, driveCFrom);
        // isNull, not isEmpty: only a default-constructed array counts as no file.
        if (!user.isNull()) {
            Write(user_, user);
        }
        if (!system1.isNull()) {
            Write(system1_, system1);
        }
        if (!system2.isNull()) {
            Write(system2_, system2);
        }
        const ScopedEnv home("XDG_CONFIG_HOME", user_);
        // Naming both system folders here also keeps the machine's own /etc/xdg out of the result.
        const ScopedEnv dirs("XDG_CONFIG_DIRS", system1_ + ":" + system2_);
        // The second branch spells out std::optional<QString> because std::nullopt and a plain
        // QString have no common type for the conditional.
        const ScopedEnv env("QUELVAR_DATABASE", environment == "(unset)"
                                                    ? std::nullopt
                                                    : std::optional<QString>(environment));
        // Turns the short names of the data rows into the wording of FoundSetting::origin. "user",
        // "sys1" and "sys2" are the folder names that init uses below temp_, so "sys2" becomes
        // "the file " and the path of quelvar.conf below that folder; renaming a folder there
        // means renaming it in the rows.
        const auto origin = [&](const QString& from) {
            if (from == "env") {
                return QString("the environment variable QUELVAR_DATABASE");
            }
            if (from == "(none)") {
                return from;
            }
            return "the file " + FileIn(temp_.filePath(from));
        };
        const qv::ProgramSettings found = qv::FindProgramSettings();
        QCOMPARE(Value(found.database), database);
        QCOMPARE(Origin(found.database), origin(databaseFrom));
        QCOMPARE(Value(found.driveC), driveC);
        QCOMPARE(Origin(found.driveC), origin(driveCFrom));
    }

    // What the program does not understand is told, with its line, never with its value.
    void whatIsNotUnderstoodIsTold_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("says");
        // The length is given because the text holds zero bytes, at which the array would
        // otherwise end: 2 bytes of byte order mark and 6 characters of 2 bytes make 14. The
        // literal is split after \xfe because the 'd' that follows is a hexadecimal digit and
        // would be read as part of the escape.
        QTest::newRow("UTF-16") << QByteArray(
                                       "\xff\xfe"
                                       "d\0a\0t\0a\0=\0s\0",
                                       14)
                                << "is not UTF-8 text (it looks like UTF-16); save it as UTF-8.";
        // In UTF-8 the byte e9 must be followed by two continuation bytes; here a line end
        // follows.
        QTest::newRow("not UTF-8")
            << QByteArray("database=service=caf\xe9\n") << "is not UTF-8 text; save it as UTF-8.";
        QTest::newRow("another case")
            << QByteArray("Database=service=s3cret\n")
            << "has on line 1 the setting database spelt in another case; write database= in "
               "lower case.";
        QTest::newRow("another section")
            << QByteArray("# settings\n[office]\ndatabase=service=s3cret\n")
            << "has on line 2 a section heading; the program reads name=value lines at the top "
               "of the file only (database=, drive_c=).";
        QTest::newRow("an unknown setting")
            << QByteArray("databse=service=s3cret\n")
            << "has on line 1 a setting the program does not know; it knows database= and "
               "drive_c=.";
        // The line told is that of the repetition, not that of the first setting.
        QTest::newRow("given twice") << QByteArray("database=service=a\ndatabase=s3cret\n")
                                     << "has on line 2 the setting database a second time; keep "
                                        "one.";
        QTest::newRow("no name=value")
            << QByteArray("database=service=a\ns3cret\n")
            << "has on line 2 no name=value setting; write database=... or drive_c=....";
    }

    void whatIsNotUnderstoodIsTold() {
        QFETCH(QByteArray, text);
        QFETCH(QString, says);
        Write(user_, text);
        const ScopedEnv home("XDG_CONFIG_HOME", user_);
        const ScopedEnv dirs("XDG_CONFIG_DIRS", system1_);
        const ScopedEnv env("QUELVAR_DATABASE", std::nullopt);
        // QFAIL is reached only when nothing was thrown. An exception of another type is not
        // caught here and does not pass for the expected one.
        try {
            static_cast<void>(qv::FindProgramSettings());
            QFAIL("passed over without a word");
        } catch (const qv::ESettingsError& error) {
            QCOMPARE(QString::fromStdString(error.Message()),
                     "The settings file " + FileIn(user_) + " " + says);
            // The comparison above already fixes the whole text; this check still fails if an
            // expected message in the table is ever changed to include the value.
            QVERIFY(!QString::fromStdString(error.Message()).contains("s3cret"));
        }
    }

    // The settings only the environment gives, found with the others: nothing below reads it.
    void environmentOnlySettingsAreFoundWithTheOthers() {
        const ScopedEnv home("XDG_CONFIG_HOME", user_);
        const ScopedEnv dirs("XDG_CONFIG_DIRS", system1_);
        const ScopedEnv env("QUELVAR_DATABASE", std::nullopt);
        const ScopedEnv c("QUELVAR_DRIVE_C", "/srv/c");
        const ScopedEnv d("QUELVAR_DRIVE_D", "/srv/dados");
        // Set but empty, so drive E must be missing from driveFolders below, not present with an
        // empty folder.
        const ScopedEnv e("QUELVAR_DRIVE_E", "");
        const ScopedEnv timeout("QUELVAR_BUSY_TIMEOUT_MS", "250");
        const ScopedEnv report("QUELVAR_REPORT_ALL_ROWS", "/tmp/all rows.txt");
        const ScopedEnv show("QUELVAR_SHOW", "maximized");
        {
            // The inner scope ends the absolute XDG_DATA_HOME before the relative one is set for
            // the rest of the function.
            const ScopedEnv data("XDG_DATA_HOME", "/xdg/data");
            const qv::ProgramSettings found = qv::FindProgramSettings();
            // The extra parentheses keep the commas of the map's initialiser from splitting the
            // macro's argument.
            QVERIFY((found.driveFolders ==
                     std::map<char, std::string>{{'C', "/srv/c"}, {'D', "/srv/dados"}}));
            // The timeout comes back as the text that was given, not as a number.
            QCOMPARE(Value(found.busyTimeout), QString("250"));
            QCOMPARE(Origin(found.busyTimeout),
                     QString("the environment variable QUELVAR_BUSY_TIMEOUT_MS"));
            QCOMPARE(QString::fromStdString(found.allRowsReport), QString("/tmp/all rows.txt"));
            QCOMPARE(QString::fromStdString(found.show), QString("maximized"));
            QCOMPARE(QString::fromStdString(found.dataHome), QString("/xdg/data"));
        }
        // The data folder: XDG_DATA_HOME only when absolute, else below HOME, else none.
        const ScopedEnv relative("XDG_DATA_HOME", "data");
        {
            const ScopedEnv someone("HOME", "/home/someone");
            QCOMPARE(QString::fromStdString(qv::FindProgramSettings().dataHome),
                     QString("/home/someone/.local/share"));
        }
        const ScopedEnv noHome("HOME", std::nullopt);
        // For the timeout an empty value counts as not given, unlike QUELVAR_DATABASE, where an
        // empty value is a value found.
        const ScopedEnv noTimeout("QUELVAR_BUSY_TIMEOUT_MS", "");
        const qv::ProgramSettings bare = qv::FindProgramSettings();
        QCOMPARE(QString::fromStdString(bare.dataHome), QString());
        QVERIFY(!bare.busyTimeout);
    }

    void unreadableFileIsNamed() {
        // The superuser can read the file whatever its permissions, so the error expected below
        // would not come.
        if (::geteuid() == 0) {
            QSKIP("file permissions do not bind the superuser");
        }
        Write(user_, "database=service=office\n");
        // Only the owner's write permission is left. The text is a valid setting, so the failure
        // can come from reading the file and not from what it says.
        QVERIFY(QFile::setPermissions(FileIn(user_), QFileDevice::WriteOwner));
        const ScopedEnv home("XDG_CONFIG_HOME", user_);
        const ScopedEnv dirs("XDG_CONFIG_DIRS", system1_);
        const ScopedEnv env("QUELVAR_DATABASE", std::nullopt);
        try {
            static_cast<void>(qv::FindProgramSettings());
            QFAIL("an unreadable settings file was passed over");
        } catch (const qv::ESettingsError& error) {
            QCOMPARE(QString::fromStdString(error.Message()),
                     "The settings file " + FileIn(user_) +
                         " cannot be read; give it read permission, or remove it.");
        }
    }
};

// Runs the tests under a QCoreApplication, so this program needs no display.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
