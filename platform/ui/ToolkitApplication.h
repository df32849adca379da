// The toolkit's application object, made by ProgramHost before the entry block runs. Every
// event goes through notify(), which catches what a handler raises and reports it
// (ReportEventError), so the event loop goes on.
#pragma once

#include <QApplication>

namespace qv {

class ToolkitApplication : public QApplication {
  public:
    ToolkitApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace qv
