/*
 * Asks for confirmation before ending the program, and describes the form's class by name: its
 * component fields and its click handler, beside the stored description registered under the same
 * name, "TForm1". The names given to the builder are plain strings the compiler cannot check, so a
 * renamed member needs its string reviewed too.
 */
#include "forms/Unit1.h"

#include "forms/Unit1.form.h"
#include "platform/core/ClassInfoBuilder.h"
#include "platform/ui/FormResources.h"
#include "platform/ui/TApplication.h"

TForm1* Form1 = nullptr;

void TForm1::Button1Click(qv::TObject* /*Sender*/) {
    if (qv::Application->MessageBox("Encerrar a aplicação?", "Terminando",
                                    qv::mb::YesNo | qv::mb::IconWarning) == qv::id::No) {
        return;
    }
    qv::Application->Terminate();
}

const qv::ClassInfo* TForm1::GetClassInfo() const noexcept {
    return &StaticClassInfo();
}

const qv::ClassInfo& TForm1::StaticClassInfo() {
    // Built on the first call and kept in a static reference, so later calls return the same
    // description.
    static const qv::ClassInfo& info =
        qv::ClassInfoBuilder<TForm1>("TForm1", &qv::TForm::StaticClassInfo())
            .Field("ADOTable1", &TForm1::ADOTable1)
            .Field("DataSource1", &TForm1::DataSource1)
            .Field("DBGrid1", &TForm1::DBGrid1)
            .Field("DBNavigator1", &TForm1::DBNavigator1)
            .Field("Button1", &TForm1::Button1)
            .Method("Button1Click", &TForm1::Button1Click)
            .Build();
    return info;
}

// The stored description beside this unit, embedded at build time.
static const qv::FormResources::Entry unit1Description("TForm1", {"Unit1.form", kUnit1Form});
