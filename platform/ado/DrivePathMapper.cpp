#include "platform/ado/DrivePathMapper.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>
#include <vector>

#include "platform/ado/ProviderError.h"
#include "platform/core/NameRules.h"
#include "platform/core/Words.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

bool IsDriveLetter(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

// The entry of `folder` named `component`: as written if it exists, else the first (in sorted
// order, for a stable answer) that matches ignoring case, else as written.
fs::path Resolve(const fs::path& folder, const std::string& component) {
    std::error_code ec;
    fs::path exact = folder / component;
    if (fs::symlink_status(exact, ec).type() != fs::file_type::not_found && !ec) {
        return exact;
    }
    std::vector<std::string> matches;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (SameName(name, component)) {
            matches.push_back(name);
        }
    }
    if (matches.empty()) {
        return exact;
    }
    std::sort(matches.begin(), matches.end());
    return folder / matches.front();
}

}  // namespace

fs::path DrivePathMapper::DriveFolder(char letter) const {
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    if (const auto mapped = folders_.mapped.find(upper); mapped != folders_.mapped.end()) {
        return mapped->second;
    }
    if (upper != 'C') {
        throw EProviderError(words::DriveNotMapped(upper));
    }
    if (folders_.defaultC.empty()) {
        throw EProviderError(words::DriveCNotMapped());
    }
    return folders_.defaultC;
}

fs::path DrivePathMapper::Map(std::string_view dataSource) const {
    const std::string written(dataSource);
    if (written.empty()) {
        throw EProviderError(words::EmptyDataSource());
    }
    if (written.find('\0') != std::string::npos) {
        // The system ends a name at a NUL byte, so the file opened would be another one.
        std::string shown;
        for (const char c : written) {
            shown += c == '\0' ? std::string("\\0") : std::string(1, c);
        }
        throw EProviderError(words::NulInDataSource(shown));
    }
    if (written.rfind("\\\\", 0) == 0) {
        throw EProviderError(words::NetworkDataSource(written));
    }
    if (written.size() < 2 || written[1] != ':' || !IsDriveLetter(written[0])) {
        return fs::path(written);
    }
    // Folders resolved so far below the drive's folder; ".." never climbs above it, as on a
    // drive whose root has no parent.
    std::vector<fs::path> trail{DriveFolder(written[0])};
    std::string component;
    auto take = [&] {
        if (component == "..") {
            if (trail.size() > 1) {
                trail.pop_back();
            }
        } else if (!component.empty() && component != ".") {
            trail.push_back(Resolve(trail.back(), component));
        }
        component.clear();
    };
    for (std::size_t i = 2; i < written.size(); ++i) {
        const char c = written[i];
        if (c == '\\' || c == '/') {
            take();
        } else {
            component += c;
        }
    }
    take();
    return trail.back();
}

}  // namespace qv
