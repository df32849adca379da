#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "TestDatabase.h"
#include "platform/ado/DrivePathMapper.h"
#include "platform/ado/ProviderError.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one scope, restoring what was there.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value == nullptr) {
            ::unsetenv(name);
        } else {
            ::setenv(name, value, 1);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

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
    ScopedEnv driveC_{"QUELVAR_DRIVE_C", drive_.c_str()};
};

TEST_F(DrivePathMapperTest, DrivePathMatchesComponentsIgnoringCase) {
    const fs::path mapped =
        DrivePathMapper::Map("C:\\Arquivos de programas\\Microsoft Visual Studio\\VB98\\NWIND.MDB");
    EXPECT_EQ(mapped,
              drive_ / "Arquivos de programas" / "Microsoft Visual Studio" / "VB98" / "nwind.mdb");
    EXPECT_EQ(
        DrivePathMapper::Map("c:/ARQUIVOS DE PROGRAMAS/microsoft visual studio/vb98/Nwind.Mdb"),
        mapped);
}

TEST_F(DrivePathMapperTest, ExactMatchWinsOverCaseVariant) {
    test::WriteFile(
        drive_ / "Arquivos de programas" / "Microsoft Visual Studio" / "VB98" / "NWIND.MDB", "y");
    EXPECT_EQ(
        DrivePathMapper::Map("C:\\Arquivos de programas\\Microsoft Visual Studio\\VB98\\NWIND.MDB")
            .filename(),
        "NWIND.MDB");
}

TEST_F(DrivePathMapperTest, MissingComponentsKeptAsWritten) {
    EXPECT_EQ(DrivePathMapper::Map("C:\\arquivos de programas\\Outro\\Novo.mdb"),
              drive_ / "Arquivos de programas" / "Outro" / "Novo.mdb");
}

TEST_F(DrivePathMapperTest, DotDotStopsAtTheDriveFolder) {
    EXPECT_EQ(DrivePathMapper::Map("C:\\..\\..\\x\\..\\y.mdb"), drive_ / "y.mdb");
}

TEST_F(DrivePathMapperTest, PlainLinuxPathUsedAsItIs) {
    EXPECT_EQ(DrivePathMapper::Map("/srv/Data/NWIND.MDB"), fs::path("/srv/Data/NWIND.MDB"));
}

TEST_F(DrivePathMapperTest, DefaultDriveFolderFollowsXdgThenHome) {
    ScopedEnv noDrive("QUELVAR_DRIVE_C", nullptr);
    {
        ScopedEnv xdg("XDG_DATA_HOME", "/xdg/data");
        EXPECT_EQ(DrivePathMapper::DriveFolder('c'), fs::path("/xdg/data/quelvar/drive_c"));
    }
    ScopedEnv noXdg("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(DrivePathMapper::DriveFolder('C'),
              fs::path("/home/someone/.local/share/quelvar/drive_c"));
}

TEST_F(DrivePathMapperTest, OtherDrivesNeedTheirVariable) {
    try {
        static_cast<void>(DrivePathMapper::Map("D:\\dados\\x.mdb"));
        FAIL();
    } catch (const EProviderError& error) {
        EXPECT_EQ(error.Message(),
                  "Drive D: is not mapped to a folder; set QUELVAR_DRIVE_D to the folder that "
                  "stands for it.");
    }
    ScopedEnv driveD("QUELVAR_DRIVE_D", (temp_ / "d").c_str());
    EXPECT_EQ(DrivePathMapper::Map("d:\\dados\\x.mdb"), temp_ / "d" / "dados" / "x.mdb");
}

TEST_F(DrivePathMapperTest, NetworkAndEmptyPathsRefused) {
    EXPECT_THROW(static_cast<void>(DrivePathMapper::Map("\\\\server\\share\\x.mdb")),
                 EProviderError);
    EXPECT_THROW(static_cast<void>(DrivePathMapper::Map("")), EProviderError);
}

}  // namespace
}  // namespace qv
