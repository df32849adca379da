// A form: a top-level window built from its stored description, holding the controls written
// inside it.
//
// Left, Top, Width and Height are the window's outer bounds, frame included, in design pixels:
// the window is placed so that its frame's top-left corner is at Left, Top and its frame is
// Width x Height, where that fits on the screen (else moved, and only if need be reduced, to fit
// its available area: FitWithin). The window manager's frame is known only once the window is
// mapped, so the client size is corrected then. A window smaller than its design (reduced to
// the screen, or by the person) scrolls its client area, so that every control can be reached
// at its designed place and size. When loading ends the form orders its controls'
// focus chain by TabOrder and gives the focus to the first. Closing the main form terminates the
// application: the application gives its main form a closing handler (SetClosingHandler), so
// that a form knows nothing of the application.
#pragma once

#include <QMargins>

#include <functional>
#include <string>
#include <utility>

#include "platform/ui/TControl.h"
#include "platform/ui/TFont.h"

class QScrollBar;

namespace qv {

// How a form's window is first shown.
enum class ShowCommand { Normal, Maximized, MinimizedNoActivate };

class TForm : public TControl {
  public:
    TForm();
    ~TForm() override;

    const std::string& Caption() const noexcept { return caption_; }
    void SetCaption(std::string caption);
    // A colour identifier (Colors.h), the window's background.
    const std::string& Color() const noexcept { return color_; }
    void SetColor(std::string identifier);
    TFont& Font() noexcept { return font_; }
    // Applies Font to the window; its controls inherit it.
    void FontChanged();
    // The metrics the layout was designed at; kept as stored.
    int PixelsPerInch() const noexcept { return pixelsPerInch_; }
    void SetPixelsPerInch(int value) { pixelsPerInch_ = value; }
    int TextHeight() const noexcept { return textHeight_; }
    void SetTextHeight(int value) { textHeight_ = value; }

    // Reads the description registered for this form's class (FormResources). Raises
    // EReadError when none is registered, and whatever reading or loading raises.
    void LoadStoredDescription();

    void Show(ShowCommand command = ShowCommand::Normal);
    // Closes the window as its close box does.
    void Close();
    [[nodiscard]] bool Visible() const;
    // The window manager's frame around the client area; empty until the window is mapped.
    [[nodiscard]] QMargins FrameMargins() const;

    const ClassInfo* GetClassInfo() const noexcept override;
    static const ClassInfo& StaticClassInfo();

    // Called by the window: the frame became known (re-place the window), and a close request.
    void FrameChanged();
    void Closing();
    // What Closing runs (may raise; the window delivers it); none by default.
    void SetClosingHandler(std::function<void()> handler) { closing_ = std::move(handler); }

    // Called by the window: its client area was scrolled (its controls are placed again).
    void ClientScrolled();

    // Where the window is smaller than the designed client area, the client area scrolls: the
    // design origin lies above and left of the window's by how far it is scrolled.
    QPoint ClientOrigin() const override;
    // The window's scroll bar of that orientation, hidden while the client area fits.
    [[nodiscard]] QScrollBar* ScrollBar(Qt::Orientation orientation) const;

  protected:
    void Loaded() override;
    void ApplyBounds() override;

  private:
    std::string caption_;
    std::string color_ = "clBtnFace";
    TFont font_;
    int pixelsPerInch_ = 96;
    int textHeight_ = 13;
    QMargins appliedMargins_;
    std::function<void()> closing_;
};

}  // namespace qv
