/*
 * Checks how Windows-style paths become paths of the running Linux system, using real files in a
 * temporary folder. The fixture puts one database file below the folder that stands for drive C:,
 * and the tests compare mapped paths with it for letter case, missing parts, ".." and refused
 * forms. Two tests also build mappers from program settings, so they cover where a drive's folder
 * comes from.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TestDatabase.h"
#include "platform/ado/DatabaseSettings.h"
#include "platform/ado/DrivePathMapper.h"
#include "platform/ado/ProviderError.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// A mapper with only drive C: mapped, to `folder`.
DrivePathMapper MapperOfC(const fs::path& folder) {
    DriveFolders folders;
    folders.mapped['C'] = folder;
    return DrivePathMapper(folders);
}

// The order of the members matters: drive_ is taken from temp_, and mapper_ is built from drive_.
// All three exist before SetUp makes the folders.
class DrivePathMapperTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(drive_ / "Arquivos de programas" / "Microsoft Visual Studio" /
                               "VB98");
        test::WriteFile(
            drive_ / "Arquivos de programas" / "Microsoft Visual Studio" / "VB98" / "nwind.mdb",
            "x");
    }
    test::TempFolder temp_;
    fs::path drive_ = temp_ / "drive_c";
    DrivePathMapper mapper_ = MapperOfC(drive_);
};

TEST_F(DrivePathMapperTest, DrivePathMatchesComponentsIgnoringCase) {
    const fs::path mapped =
        mapper_.Map("C:\\Arquivos de programas\\Microsoft Visual Studio\\VB98\\NWIND.MDB");
    EXPECT_EQ(mapped,
              drive_ / "Arquivos de programas" / "Microsoft Visual Studio" / "VB98" / "nwind.mdb");
    EXPECT_EQ(mapper_.Map("c:/ARQUIVOS DE PROGRAMAS/microsoft visual studio/vb98/Nwind.Mdb"),
              mapped);
}

TEST_F(DrivePathMapperTest, ExactMatchWinsOverCaseVariant) {
    // Puts NWIND.MDB beside nwind.mdb, which needs a file system that tells case apart.
    test::WriteFile(
        drive_ / "Arquivos de programas" / "Microsoft Visual Studio" / "VB98" / "NWIND.MDB", "y");
    EXPECT_EQ(mapper_.Map("C:\\Arquivos de programas\\Microsoft Visual Studio\\VB98\\NWIND.MDB")
                  .filename(),
              "NWIND.MDB");
}

TEST_F(DrivePathMapperTest, MissingComponentsKeptAsWritten) {
    // The first folder takes its spelling from the disk; "Outro" has no match there, so it and the
    // name after it stay as given.
    EXPECT_EQ(mapper_.Map("C:\\arquivos de programas\\Outro\\Novo.mdb"),
              drive_ / "Arquivos de programas" / "Outro" / "Novo.mdb");
}

TEST_F(DrivePathMapperTest, DotDotStopsAtTheDriveFolder) {
    // The two leading ".." stay at the drive folder, "x" goes down although no such folder exists,
    // and the next ".." comes back up.
    EXPECT_EQ(mapper_.Map("C:\\..\\..\\x\\..\\y.mdb"), drive_ / "y.mdb");
}

TEST_F(DrivePathMapperTest, PlainLinuxPathUsedAsItIs) {
    EXPECT_EQ(mapper_.Map("/srv/Data/NWIND.MDB"), fs::path("/srv/Data/NWIND.MDB"));
}

// The user's data folder as found at start (XDG_DATA_HOME, else HOME: see SettingsFiles).
TEST_F(DrivePathMapperTest, DefaultDriveFolderIsBelowTheUsersDataFolder) {
    ProgramSettings found;
    found.dataHome = "/xdg/data";
    EXPECT_EQ(DrivePathMapper(DatabaseSettings::From(found).drives).DriveFolder('c'),
              fs::path("/xdg/data/quelvar/drive_c"));
    // A folder set for the drive wins over the data folder, which is still set here.
    found.driveFolders['C'] = drive_.string();
    EXPECT_EQ(DrivePathMapper(DatabaseSettings::From(found).drives).DriveFolder('C'), drive_);
    try {
        static_cast<void>(DrivePathMapper(DatabaseSettings::From({}).drives).DriveFolder('C'));
        FAIL();
    } catch (const EProviderError& error) {
        EXPECT_EQ(error.Message(),
                  "Drive C: cannot be mapped to a folder: neither QUELVAR_DRIVE_C, XDG_DATA_HOME "
                  "nor HOME is set.");
    }
}

TEST_F(DrivePathMapperTest, OtherDrivesNeedTheirVariable) {
    try {
        static_cast<void>(mapper_.Map("D:\\dados\\x.mdb"));
        // Reached only when nothing was thrown.
        FAIL();
    } catch (const EProviderError& error) {
        EXPECT_EQ(error.Message(),
                  "Drive D: is not mapped to a folder; set QUELVAR_DRIVE_D to the folder that "
                  "stands for it.");
    }
    ProgramSettings found;
    found.driveFolders['D'] = (temp_ / "d").string();
    EXPECT_EQ(DrivePathMapper(DatabaseSettings::From(found).drives).Map("d:\\dados\\x.mdb"),
              temp_ / "d" / "dados" / "x.mdb");
}

TEST_F(DrivePathMapperTest, NetworkAndEmptyPathsRefused) {
    // Two leading backslashes name a server, not a drive, so there is no folder to look up.
    EXPECT_THROW(static_cast<void>(mapper_.Map("\\\\server\\share\\x.mdb")), EProviderError);
    EXPECT_THROW(static_cast<void>(mapper_.Map("")), EProviderError);
}

}  // namespace
}  // namespace qv
