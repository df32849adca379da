// The toolkit's application object, made by ProgramHost before the entry block runs. Every
// event goes through notify(), which catches what a handler raises and reports it
// (ReportEventError), so the event loop goes on. It is only the last net: our handlers deliver
// their own errors (EventDelivery) before they could unwind through the toolkit's frames, whose
// cleanups do not run for an error passing through them.
//
// The toolkit's own texts (the standard buttons of message boxes, the editors' context menus)
// follow the desktop's language (LC_ALL, LC_MESSAGES, LANG) through the toolkit's installed
// translations; with none for that language they stay English. So do the platform's own words
// (PlatformTexts), through the program's translations compiled into it (res/translations). The
// form's texts and those the platform's boxes are specified with are never translated.
#pragma once

#include <QApplication>
#include <QTranslator>

namespace qv {

class ToolkitApplication : public QApplication {
  public:
    ToolkitApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

  private:
    QTranslator platformTexts_;  // the toolkit's
    QTranslator programTexts_;   // ours
};

}  // namespace qv
