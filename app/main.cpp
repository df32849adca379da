// The program's entry block.
#include "app/StandardProviders.h"
#include "forms/Unit1.h"
#include "platform/ado/BusyTimeout.h"
#include "platform/ado/DatabaseSettings.h"
#include "platform/ui/ProgramHost.h"
#include "platform/ui/TApplication.h"

int main(int argc, char* argv[]) {
    // Comes before RunProgram so that the provider names in connection strings already resolve
    // when the form is created.
    qv::RegisterStandardProviders();
    return qv::RunProgram(
        argc, argv,
        [] {
            qv::Application->Initialize();
            qv::Application->CreateForm<TForm1>(Form1);
            qv::Application->Run();
        },
        qv::CheckProgramSettings,
        [](const qv::ProgramSettings& found) {
            // The bound follows the busy timeout of the settings found, which is turned into
            // milliseconds first.
            return qv::NoAnswerBound(qv::BusyTimeoutMs(found.busyTimeout));
        });
}
