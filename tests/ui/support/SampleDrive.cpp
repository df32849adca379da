#include "support/SampleDrive.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <utility>

#include "platform/ado/DatabaseSettings.h"

namespace qv::test {

void UseFreshSampleDatabase(const QTemporaryDir& drive) {
    const QString script = QFINDTESTDATA("../../../scripts/quelvar-sample-db");
    const QString file =
        drive.filePath("Arquivos de programas/Microsoft Visual Studio/VB98/NWIND.MDB");
    if (script.isEmpty() || QProcess::execute(script, {file}) != 0) {
        qFatal("cannot make the sample database with %s", qPrintable(script));
    }
    qv::DatabaseSettings settings = qv::DatabaseSettings::Current();
    settings.drives.mapped['C'] = drive.path().toStdString();
    qv::DatabaseSettings::Use(std::move(settings));
}

}  // namespace qv::test
