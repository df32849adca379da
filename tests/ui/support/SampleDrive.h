#pragma once

#include "platform/core/ProgramSettings.h"

class QTemporaryDir;

namespace qv {
class TApplication;
}

namespace qv::test {

// The settings of a program whose drive C: is drive's folder (as QUELVAR_DRIVE_C would give).
qv::ProgramSettings SampleDriveSettings(const QTemporaryDir& drive);

// Makes the sample database in drive's folder, at the path the connection string names, and
// gives the application the settings that map drive C: there, for the forms it builds next.
// Ends the test program when the database cannot be made.
void UseFreshSampleDatabase(const QTemporaryDir& drive, qv::TApplication& application);

}  // namespace qv::test
