#include "platform/ui/SettingsFiles.h"

#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

namespace qv {
namespace {

constexpr const char* kRelativePath = "/quelvar/quelvar.conf";

// An environment variable's value when it is an absolute path, else empty.
QString AbsoluteFolder(const char* variable) {
    const QString value = qEnvironmentVariable(variable);
    return value.startsWith('/') ? value : QString();
}

std::optional<FoundSetting> Find(const std::vector<std::unique_ptr<QSettings>>& files,
                                 const QString& key) {
    for (const auto& file : files) {
        if (!file->contains(key)) {
            continue;
        }
        const QVariant value = file->value(key);
        const QString text = value.typeId() == QMetaType::QStringList
                                 ? value.toStringList().join(',')
                                 : value.toString();
        return FoundSetting{text.toStdString(), "the file " + file->fileName().toStdString()};
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> SettingsFilePaths() {
    std::vector<std::string> paths;
    QString user = AbsoluteFolder("XDG_CONFIG_HOME");
    if (user.isEmpty()) {
        user = qEnvironmentVariable("HOME") + "/.config";
    }
    paths.push_back((user + kRelativePath).toStdString());
    const QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    const QStringList system = dirs.isEmpty() ? QStringList{"/etc/xdg"} : dirs.split(':');
    for (const QString& folder : system) {
        if (folder.startsWith('/')) {
            paths.push_back((folder + kRelativePath).toStdString());
        }
    }
    return paths;
}

ProgramSettings FindProgramSettings() {
    std::vector<std::unique_ptr<QSettings>> files;
    for (const std::string& path : SettingsFilePaths()) {
        const QString name = QString::fromStdString(path);
        if (!QFileInfo::exists(name)) {
            continue;
        }
        auto file = std::make_unique<QSettings>(name, QSettings::IniFormat);
        if (file->status() == QSettings::AccessError || !QFileInfo(name).isReadable()) {
            throw ESettingsError("The settings file " + path +
                                 " cannot be read; give it read permission, or remove it.");
        }
        if (file->status() == QSettings::FormatError) {
            throw ESettingsError("The settings file " + path +
                                 " is not in the form name=value, one setting a line.");
        }
        files.push_back(std::move(file));
    }
    ProgramSettings found;
    if (qEnvironmentVariableIsSet("QUELVAR_DATABASE")) {
        found.database = FoundSetting{qEnvironmentVariable("QUELVAR_DATABASE").toStdString(),
                                      "the environment variable QUELVAR_DATABASE"};
    } else {
        found.database = Find(files, "database");
    }
    found.driveC = Find(files, "drive_c");
    return found;
}

}  // namespace qv
