// Maps a data source path as written in a connection string to a file on this system.
//
//  - "C:\Folder\File.ext": drive C: is the folder the settings map it to (QUELVAR_DRIVE_C, else
//    the drive_c setting: see DatabaseSettings), by default $XDG_DATA_HOME/quelvar/drive_c
//    (~/.local/share/quelvar/drive_c when XDG_DATA_HOME is unset or not absolute). Another drive
//    letter X needs QUELVAR_DRIVE_X. Back slashes (and forward slashes) separate folders; each
//    component is taken as written when it exists, else the first entry of its folder that matches
//    it case-insensitively, else as written (so that opening it then reports a missing file).
//  - "/plain/linux/path": used as it is; so is a relative path.
//  - "\\server\share\...": a network path, refused.
//  - a data source holding a NUL byte is refused: the system would end the name there.
// Raises EProviderError naming the data source for a path it cannot map.
#pragma once

#include <filesystem>
#include <map>
#include <string_view>
#include <utility>

namespace qv {

// The folders that stand for drive letters, as the program's settings give them.
struct DriveFolders {
    std::map<char, std::filesystem::path> mapped;  // by upper-case letter
    // Drive C:'s folder when it is not mapped; empty when there is none (no XDG_DATA_HOME, no
    // HOME).
    std::filesystem::path defaultC;
};

class DrivePathMapper {
  public:
    explicit DrivePathMapper(DriveFolders folders) : folders_(std::move(folders)) {}

    [[nodiscard]] std::filesystem::path Map(std::string_view dataSource) const;
    // The folder that stands for a drive letter (any case); raises when it is not mapped.
    [[nodiscard]] std::filesystem::path DriveFolder(char letter) const;

  private:
    DriveFolders folders_;
};

}  // namespace qv
