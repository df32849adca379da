#include "platform/ui/TApplication.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QTimer>

#include <cstdlib>

#include "platform/core/Exceptions.h"
#include "platform/core/Words.h"
#include "platform/data/BackgroundReader.h"
#include "platform/ui/ErrorText.h"
#include "platform/ui/EventDelivery.h"
#include "platform/ui/ProgramIcons.h"

namespace qv {

namespace {

// Lets the background readers go once a window has painted for the first time: the paint of a
// whole window is one event, so a call queued from it runs once all of it is on the screen.
class FirstPaint : public QObject {
  public:
    explicit FirstPaint(QWidget* window) : QObject(window) { window->installEventFilter(this); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, [] { BackgroundReader::Release(); });
            deleteLater();
        }
        return false;
    }
};

}  // namespace

TApplication* Application = nullptr;

TApplication::TApplication(std::string_view programPath)
    : title_(TitleFromProgramPath(programPath)) {
    if (Application != nullptr) {
        throw Exception(words::SecondApplication());
    }
    Application = this;
    SetEventErrorHandler(
        [](const std::exception& error) noexcept { Application->HandleException(error); });
    // The icon "MAINICON" of the program's resources labels every window and the task bar.
    if (const char* const* xpm = ProgramIcons::Find("MAINICON");
        xpm != nullptr && QCoreApplication::instance() != nullptr) {
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(QImage(xpm))));
    }
}

TApplication::~TApplication() {
    mainForm_ = nullptr;
    BackgroundReader::Release();
    DestroyComponents();
    runtime_.reset();
    SetEventErrorHandler(nullptr);
    Application = nullptr;
}

void TApplication::Initialize() {
    if (runtime_) {
        throw Exception(words::AlreadyInitialised());
    }
    runtime_.emplace();
    // The tables the forms open start reading their rows once the main window has painted.
    BackgroundReader::Hold();
}

void TApplication::KeepSettings(ProgramSettings found) {
    found_ = std::move(found);
    UseSettings(&found_);
}

TForm& TApplication::AdoptForm(std::unique_ptr<TForm> form) {
    const std::string name = form->Name();
    for (int suffix = 1; !name.empty() && FindComponent(form->Name()) != nullptr; ++suffix) {
        form->SetName(name + "_" + std::to_string(suffix));
    }
    auto& owned = static_cast<TForm&>(InsertComponent(std::move(form)));
    if (mainForm_ == nullptr) {
        mainForm_ = &owned;
        // Closing the main form ends the program, unless the application is being destroyed.
        owned.SetClosingHandler([this, &owned] {
            if (mainForm_ == &owned) {
                Terminate();
            }
        });
        LabelTaskBarButton();
    }
    return owned;
}

void TApplication::Run() {
    ComponentRuntime::CheckThread();
    if (terminated_) {
        return;
    }
    if (mainForm_ != nullptr) {
        new FirstPaint(mainForm_->Widget());  // owned by the window
        mainForm_->Show(startupShow_);
    } else {
        BackgroundReader::Release();
    }
    if (!terminated_) {
        QApplication::exec();
    }
}

void TApplication::Terminate() {
    terminated_ = true;
    QCoreApplication::exit(0);
}

void TApplication::SetTitle(std::string title) {
    title_ = std::move(title);
    LabelTaskBarButton();
}

void TApplication::LabelTaskBarButton() {
    // The task bar shows the main window's icon name where it shows one: the title.
    if (mainForm_ != nullptr) {
        mainForm_->Widget()->setWindowIconText(QString::fromStdString(title_));
    }
}

int TApplication::MessageBox(std::string_view text, std::string_view caption, unsigned flags) {
    QWidget* owner = QApplication::activeWindow();
    if (owner == nullptr && mainForm_ != nullptr && mainForm_->Visible()) {
        owner = mainForm_->Widget();
    }
    return ShowMessageBox(owner, text, caption, flags);
}

void TApplication::HandleException(const std::exception& error) noexcept {
    if (dynamic_cast<const EAbort*>(&error) != nullptr) {
        return;
    }
    try {
        ShowException(error);
    } catch (...) {
        // The box itself failed; there is no better place left to report it.
    }
}

void TApplication::ShowException(const std::exception& error) {
    (void)MessageBox(RunTimeErrorText(error.what()), title_, mb::Ok | mb::IconError);
}

std::string TApplication::TitleFromProgramPath(std::string_view programPath) {
    QString name =
        QString::fromUtf8(programPath.data(), static_cast<qsizetype>(programPath.size()));
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        name.truncate(dot);
    }
    if (name.size() > 1) {
        // The first character may be a surrogate pair; lower-case everything after it.
        const qsizetype first = name.at(0).isHighSurrogate() && name.size() > 2 ? 2 : 1;
        name = name.left(first) + name.mid(first).toLower();
    }
    return name.toStdString();
}

ShowCommand TApplication::StartupShowCommand(std::string_view setting) {
    if (setting == "maximized") {
        return ShowCommand::Maximized;
    }
    if (setting == "minimized") {
        return ShowCommand::MinimizedNoActivate;
    }
    return ShowCommand::Normal;
}

}  // namespace qv
