#include "platform/ui/ToolkitApplication.h"

#include <QLibraryInfo>
#include <QLocale>

#include "platform/core/Exceptions.h"
#include "platform/core/Words.h"
#include "platform/ui/EventDelivery.h"

namespace qv {

ToolkitApplication::ToolkitApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The application ends when its main form closes, not when the last window does.
    setQuitOnLastWindowClosed(false);
    if (platformTexts_.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        installTranslator(&platformTexts_);
    }
    // The platform's own words (PlatformTexts), compiled into the program (:/i18n).
    if (programTexts_.load(QLocale::system(), QStringLiteral("quelvar"), QStringLiteral("_"),
                           QStringLiteral(":/i18n"))) {
        installTranslator(&programTexts_);
    }
}

bool ToolkitApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ReportEventError(error);
    } catch (...) {
        ReportEventError(Exception(words::UnknownError()));
    }
    return false;
}

}  // namespace qv
