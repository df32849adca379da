/*
 * Gives a test its own drive C: in a temporary folder, with a database that a script builds there.
 */
#include "support/SampleDrive.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <utility>

#include "platform/ui/TApplication.h"

namespace qv::test {

qv::ProgramSettings SampleDriveSettings(const QTemporaryDir& drive) {
    qv::ProgramSettings settings;
    // Only the path is kept, so the temporary folder must outlive the use of these settings.
    settings.driveFolders['C'] = drive.path().toStdString();
    return settings;
}

void UseFreshSampleDatabase(const QTemporaryDir& drive, qv::TApplication& application) {
    const QString script = QFINDTESTDATA("../../../scripts/quelvar-sample-db");
    const QString file =
        drive.filePath("Arquivos de programas/Microsoft Visual Studio/VB98/NWIND.MDB");
    // An empty path is tested first, so nothing is started without a script. A script that cannot
    // start also gives a nonzero result.
    if (script.isEmpty() || QProcess::execute(script, {file}) != 0) {
        qFatal("cannot make the sample database with %s", qPrintable(script));
    }
    application.KeepSettings(SampleDriveSettings(drive));
}

}  // namespace qv::test
