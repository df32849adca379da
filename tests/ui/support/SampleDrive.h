// A fresh sample database as drive C: of the program's connection string, for tests that make
// the program's main form.
#pragma once

class QTemporaryDir;

namespace qv::test {

// Makes the sample database in drive's folder, at the path the connection string names, and
// maps drive C: there in the settings every table opens with (as QUELVAR_DRIVE_C would). Ends the
// test program when it cannot be made.
void UseFreshSampleDatabase(const QTemporaryDir& drive);

}  // namespace qv::test
