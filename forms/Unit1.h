// The main form: its components, declared as published fields in the order of its stored
// description (Unit1.form, beside this file), and the exit button's handler.
#pragma once

#include "platform/ado/TADOTable.h"
#include "platform/data/TDataSource.h"
#include "platform/ui/TButton.h"
#include "platform/ui/TDBGrid.h"
#include "platform/ui/TDBNavigator.h"
#include "platform/ui/TForm.h"

class TForm1 : public qv::TForm {
  public:
    qv::TADOTable* ADOTable1 = nullptr;
    qv::TDataSource* DataSource1 = nullptr;
    qv::TDBGrid* DBGrid1 = nullptr;
    qv::TDBNavigator* DBNavigator1 = nullptr;
    qv::TButton* Button1 = nullptr;

    // Asks before ending the program; only No keeps it running.
    void Button1Click(qv::TObject* Sender);

    const qv::ClassInfo* GetClassInfo() const noexcept override;
    static const qv::ClassInfo& StaticClassInfo();
};

extern TForm1* Form1;
