// The application object: the one per program that owns the forms, runs the event loop and
// reports errors.
//
// It exists before the program's entry block runs and is destroyed after it returns (see
// ProgramHost). The entry block makes three calls on it, in this order:
//
//     Application->Initialize();              // starts the component runtime
//     Application->CreateForm<TForm1>(Form1); // builds the form from its stored description
//     Application->Run();                     // shows the main form and loops until Terminate
//
// The first form created is the main form; closing it terminates the application. An error
// raised while an event is handled reaches HandleException, which shows it in an error box
// captioned with the title and goes on; EAbort shows nothing.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/core/ProgramSettings.h"
#include "platform/core/TComponent.h"
#include "platform/ui/ComponentRuntime.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/TForm.h"

namespace qv {

class TApplication : public TComponent {
  public:
    // programPath: the program file; the title is made from its name.
    explicit TApplication(std::string_view programPath);
    // Destroys the forms, newest first, then stops the component runtime.
    ~TApplication() override;

    // Starts the component runtime for the calling (GUI) thread. Raises Exception when called
    // twice.
    void Initialize();

    // Builds a form of class T from its stored description, owned by the application, and
    // stores it in reference; the first form becomes the main form. A second form of the same
    // class is named with a suffix ("Form1_1"). Raises what building raises
    // (the form is then freed and reference left as it was).
    template <class T>
    void CreateForm(T*& reference) {
        static_assert(std::is_base_of_v<TForm, T>, "CreateForm makes forms");
        ComponentRuntime::CheckThread();
        auto form = std::make_unique<T>();
        form->UseSettings(Settings());  // its components find them while it loads
        form->LoadStoredDescription();
        T& owned = static_cast<T&>(AdoptForm(std::move(form)));
        reference = &owned;
    }

    // Shows the main form as the start-up show command asks (SetStartupShow) and dispatches
    // events until Terminate. Returns at once when termination was already requested.
    void Run();
    // Requests the end: the event loop ends once control returns to it.
    void Terminate();
    [[nodiscard]] bool Terminated() const noexcept { return terminated_; }

    [[nodiscard]] TForm* MainForm() const noexcept { return mainForm_; }
    [[nodiscard]] const std::string& Title() const noexcept { return title_; }
    void SetTitle(std::string title);

    // A box modal to the whole program (see ShowMessageBox), owned by the active window.
    [[nodiscard]] int MessageBox(std::string_view text, std::string_view caption,
                                 unsigned flags = mb::Ok);

    // What the event loop calls for an error raised while an event was handled: EAbort is
    // dropped, anything else shown by ShowException. Never raises.
    void HandleException(const std::exception& error) noexcept;
    // The error box: the message with the run-time full-stop rule, the title as caption, an
    // error icon and OK.
    void ShowException(const std::exception& error);

    // The program file's name without its folder, cut at its first full stop, every letter
    // after the first in lower case: "/opt/QuelVar.bin" -> "Quelvar".
    [[nodiscard]] static std::string TitleFromProgramPath(std::string_view programPath);
    // The start-up show command a setting names (QUELVAR_SHOW, ProgramSettings::show):
    // "maximized", "minimized" (shown without taking the focus); anything else or empty: Normal.
    [[nodiscard]] static ShowCommand StartupShowCommand(std::string_view setting);
    // How Run first shows the main form; Normal until set.
    void SetStartupShow(ShowCommand command) noexcept { startupShow_ = command; }
    // Holds the program's settings as found at start, for the forms it builds and what they own
    // (TComponent::Settings). Called before the first form is built.
    void KeepSettings(ProgramSettings found);

  private:
    // Takes ownership; a name already used by another form gets a suffix ("Form1_1"). The
    // first form becomes the main form.
    TForm& AdoptForm(std::unique_ptr<TForm> form);
    void LabelTaskBarButton();

    std::string title_;
    std::optional<ComponentRuntime> runtime_;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
    ShowCommand startupShow_ = ShowCommand::Normal;
    ProgramSettings found_;
};

// The program's application object; set while one exists.
extern TApplication* Application;

}  // namespace qv
