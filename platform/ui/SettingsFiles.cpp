#include "platform/ui/SettingsFiles.h"
#include "platform/core/Words.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringList>

#include <map>
#include <optional>

namespace qv {
namespace {

constexpr const char* kRelativePath = "/quelvar/quelvar.conf";

// An environment variable's value when it is an absolute path, else empty.
QString AbsoluteFolder(const char* variable) {
    const QString value = qEnvironmentVariable(variable);
    return value.startsWith('/') ? value : QString();
}

// One settings file as read: the settings it gives, by name.
struct SettingsFile {
    std::string path;
    std::map<std::string, std::string> values;
};

[[noreturn]] void Unreadable(const std::string& path, const std::string& why) {
    throw ESettingsError(words::SettingsFileUnusable(path, why));
}

// Reads `name=value` lines: the value is everything after the first '=', white space around it
// dropped, taken exactly as written (commas, ';' and '#' included); one pair of double quotes
// around it is taken away. Empty lines, lines that begin with '#' or ';', and a [General]
// heading are passed over. Anything else is told, with its line but never its value: another
// section, a setting the program does not know (or spelt in another case), one given twice, a
// line that is not name=value, a file that is not UTF-8 text.
SettingsFile ReadSettingsFile(const std::string& path, const QByteArray& bytes) {
    static const char* const kNames[] = {"database", "drive_c"};
    SettingsFile file{path, {}};
    if (bytes.startsWith("\xff\xfe") || bytes.startsWith("\xfe\xff") || bytes.contains('\0')) {
        Unreadable(path, words::LooksLikeUtf16());
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        Unreadable(path, words::NotUtf8());
    }
    const QStringList lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const long long number = i + 1;
        QString line = lines[i].trimmed();
        if (i == 0 && line.startsWith(QChar(0xfeff))) {
            line = line.mid(1).trimmed();
        }
        if (line.isEmpty() || line.startsWith('#') || line.startsWith(';')) {
            continue;
        }
        if (line.startsWith('[')) {
            if (line.compare("[General]", Qt::CaseInsensitive) == 0) {
                continue;
            }
            Unreadable(path, words::SectionHeadingOnLine(number));
        }
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0) {
            Unreadable(path, words::NoSettingOnLine(number));
        }
        const std::string name = line.left(equals).trimmed().toStdString();
        const char* known = nullptr;
        for (const char* candidate : kNames) {
            if (QString::fromStdString(name).compare(candidate, Qt::CaseInsensitive) == 0) {
                known = candidate;
            }
        }
        if (known == nullptr) {
            Unreadable(path, words::UnknownSettingOnLine(number));
        }
        if (name != known) {
            Unreadable(path, words::SettingInAnotherCase(number, known));
        }
        if (file.values.count(name) != 0) {
            Unreadable(path, words::SettingTwice(number, name));
        }
        QString value = line.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) {
            value = value.mid(1, value.size() - 2);
        }
        file.values[name] = value.toStdString();
    }
    return file;
}

std::optional<FoundSetting> Find(const std::vector<SettingsFile>& files, const std::string& key) {
    for (const SettingsFile& file : files) {
        const auto found = file.values.find(key);
        if (found != file.values.end()) {
            return FoundSetting{found->second, words::FromFile(file.path)};
        }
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
    std::vector<SettingsFile> files;
    for (const std::string& path : SettingsFilePaths()) {
        const QString name = QString::fromStdString(path);
        if (!QFileInfo::exists(name)) {
            continue;
        }
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly)) {
            throw ESettingsError(words::SettingsFileNotReadable(path));
        }
        files.push_back(ReadSettingsFile(path, file.readAll()));
    }
    ProgramSettings found;
    if (qEnvironmentVariableIsSet("QUELVAR_DATABASE")) {
        found.database = FoundSetting{qEnvironmentVariable("QUELVAR_DATABASE").toStdString(),
                                      words::FromEnvironmentVariable("QUELVAR_DATABASE")};
    } else {
        found.database = Find(files, "database");
    }
    found.driveC = Find(files, "drive_c");
    // Folders and files as the bytes the environment holds: a name need not be UTF-8.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const std::string variable = std::string("QUELVAR_DRIVE_") + letter;
        const QByteArray folder = qgetenv(variable.c_str());
        if (!folder.isEmpty()) {
            found.driveFolders[letter] = folder.toStdString();
        }
    }
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    const QByteArray home = qgetenv("HOME");
    if (dataHome.startsWith('/')) {
        found.dataHome = dataHome.toStdString();
    } else if (!home.isEmpty()) {
        found.dataHome = home.toStdString() + "/.local/share";
    }
    if (const QByteArray timeout = qgetenv("QUELVAR_BUSY_TIMEOUT_MS"); !timeout.isEmpty()) {
        found.busyTimeout = FoundSetting{timeout.toStdString(),
                                         words::FromEnvironmentVariable("QUELVAR_BUSY_TIMEOUT_MS")};
    }
    found.allRowsReport = qgetenv("QUELVAR_REPORT_ALL_ROWS").toStdString();
    found.show = qgetenv("QUELVAR_SHOW").toStdString();
    return found;
}

}  // namespace qv
