// Small component classes for the owner-tree and description-reader tests. Each records what is
// done to it in one shared log, as compact strings, so a test can compare whole sequences.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/core/ClassInfoBuilder.h"
#include "platform/core/Exceptions.h"

namespace qv::test {

// Everything the test components report, in order. Tests clear it first.
inline std::vector<std::string>& EventLog() {
    static std::vector<std::string> log;
    return log;
}

inline std::string Join(const std::vector<std::string>& parts, const char* separator = ";") {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        text += (i == 0 ? "" : separator) + parts[i];
    }
    return text;
}

// A component that records its settings ("Left=5") and, in the log, its loading steps.
class TProbe : public TComponent {
  public:
    ~TProbe() override { EventLog().push_back("free " + Name()); }

    std::vector<std::string> settings;
    TComponent* parent = nullptr;
    int loadedCalls = 0;

    void Record(const std::string& setting) {
        settings.push_back(setting);
        EventLog().push_back("set " + Name() + "." + setting +
                             (IsLoading() ? "" : " (not loading)"));
    }
    void SetParentComponent(TComponent* p) override {
        parent = p;
        EventLog().push_back("parent " + Name() + "<-" + (p ? p->Name() : "none"));
    }

  protected:
    void Loaded() override {
        ++loadedCalls;
        EventLog().push_back("loaded " + Name());
    }
};

// Without a factory: it cannot be made from a description.
class TAbstractProbe : public TProbe {
  public:
    static const ClassInfo& StaticClassInfo() {
        static const ClassInfo& info =
            ClassInfoBuilder<TAbstractProbe>("TAbstractProbe", nullptr)
                .Integer("Tag",
                         [](TAbstractProbe& p, int v) { p.Record("Tag=" + std::to_string(v)); })
                .Build();
        return info;
    }
    const ClassInfo* GetClassInfo() const noexcept override { return &StaticClassInfo(); }
};

enum class CursorKind { Unspecified, ForwardOnly, Keyset, Dynamic, Static };

class TProbeTable : public TAbstractProbe {
  public:
    bool active = false;
    CursorKind cursor = CursorKind::Unspecified;
    std::string tableName;

    static const ClassInfo& StaticClassInfo() {
        static const ClassInfo& info =
            ClassInfoBuilder<TProbeTable>("TProbeTable", &TAbstractProbe::StaticClassInfo())
                .Factory()
                .Boolean("Active",
                         [](TProbeTable& t, bool v) {
                             t.active = v;
                             t.Record(std::string("Active=") + (v ? "True" : "False"));
                         })
                .Enum("CursorType",
                      {"ctUnspecified", "ctOpenForwardOnly", "ctKeyset", "ctDynamic", "ctStatic"},
                      [](TProbeTable& t, CursorKind v) {
                          t.cursor = v;
                          t.Record("CursorType=" + std::to_string(static_cast<int>(v)));
                      })
                .String("TableName",
                        [](TProbeTable& t, const std::string& v) {
                            t.tableName = v;
                            t.Record("TableName=" + v);
                        })
                .Build();
        return info;
    }
    const ClassInfo* GetClassInfo() const noexcept override { return &StaticClassInfo(); }

  protected:
  public:
    // Stored as open, it opens once every component has ended loading; a table named
    // "missing" fails to.
    void ApplyStoredState() override {
        if (active && tableName == "missing") {
            throw EDatabaseError("Table missing not found");
        }
        if (active) {
            EventLog().push_back("open " + Name());
        }
    }
};

class TProbeSource : public TAbstractProbe {
  public:
    TProbeTable* dataSet = nullptr;

    static const ClassInfo& StaticClassInfo() {
        static const ClassInfo& info =
            ClassInfoBuilder<TProbeSource>("TProbeSource", &TAbstractProbe::StaticClassInfo())
                .Factory()
                .Reference<TProbeTable>("DataSet",
                                        [](TProbeSource& s, TProbeTable* t) {
                                            s.dataSet = t;
                                            s.Record("DataSet=" + t->Name());
                                        })
                .Build();
        return info;
    }
    const ClassInfo* GetClassInfo() const noexcept override { return &StaticClassInfo(); }
};

// A visual probe: a position, a caption in a font, a click event and a set of buttons. Made
// from a description, it is told the component it is to be placed in.
class TProbeButton : public TAbstractProbe {
  public:
    TProbeButton() = default;
    explicit TProbeButton(TComponent* enclosing) : madeIn(enclosing) {}

    TComponent* madeIn = nullptr;
    EventHandler onClick;
    TProbeSource* source = nullptr;
    std::set<std::string> buttons;

    static const ClassInfo& StaticClassInfo() {
        static const ClassInfo& info =
            ClassInfoBuilder<TProbeButton>("TProbeButton", &TAbstractProbe::StaticClassInfo())
                .Factory()
                .Integer("Left",
                         [](TProbeButton& b, int v) { b.Record("Left=" + std::to_string(v)); })
                .Integer("Width", [](TProbeButton& b,
                                     std::int16_t v) { b.Record("Width=" + std::to_string(v)); })
                .String("Caption", [](TProbeButton& b, std::string v) { b.Record("Caption=" + v); })
                .String("Font.Name",
                        [](TProbeButton& b, std::string v) { b.Record("Font.Name=" + v); })
                .Integer("Font.Height", [](TProbeButton& b,
                                           int v) { b.Record("Font.Height=" + std::to_string(v)); })
                .Enum("Color", {"clBtnFace", "clWindow"},
                      [](TProbeButton& b, std::string v) { b.Record("Color=" + v); })
                .Set("Mask", {"nbFirst", "nbPrior", "nbNext"},
                     [](TProbeButton& b, unsigned v) { b.Record("Mask=" + std::to_string(v)); })
                .Set("VisibleButtons", {"nbFirst", "nbPrior", "nbNext"},
                     [](TProbeButton& b, std::set<std::string> v) {
                         b.buttons = v;
                         b.Record("VisibleButtons=" + Join({v.begin(), v.end()}, ","));
                     })
                .Reference<TProbeSource>("DataSource",
                                         [](TProbeButton& b, TProbeSource* s) {
                                             b.source = s;
                                             b.Record("DataSource=" + s->Name());
                                         })
                .Event("OnClick",
                       [](TProbeButton& b, EventHandler h) {
                           b.onClick = std::move(h);
                           b.Record("OnClick");
                       })
                .Build();
        return info;
    }
    const ClassInfo* GetClassInfo() const noexcept override { return &StaticClassInfo(); }
};

// A container: components written inside it get it as their parent.
class TProbePanel : public TProbeButton {
  public:
    using TProbeButton::TProbeButton;

    static const ClassInfo& StaticClassInfo() {
        static const ClassInfo& info =
            ClassInfoBuilder<TProbePanel>("TProbePanel", &TProbeButton::StaticClassInfo())
                .Factory()
                // A reference to its own kind, while its own description is being built.
                .Reference<TProbePanel>(
                    "Buddy", [](TProbePanel& p, TProbePanel* b) { p.Record("Buddy=" + b->Name()); })
                .Build();
        return info;
    }
    const ClassInfo* GetClassInfo() const noexcept override { return &StaticClassInfo(); }
};

// A root with the visual properties and no published fields: any components may be read into it.
class TProbeRoot : public TProbeButton {
  public:
    void Clicked(TObject* sender) {
        auto* component = dynamic_cast<TComponent*>(sender);
        EventLog().push_back("clicked " + (component ? component->Name() : std::string("?")));
    }

    static const ClassInfo& StaticClassInfo() {
        static const ClassInfo& info =
            ClassInfoBuilder<TProbeRoot>("TProbeRoot", &TProbeButton::StaticClassInfo())
                .Method("Clicked", &TProbeRoot::Clicked)
                .Build();
        return info;
    }
    const ClassInfo* GetClassInfo() const noexcept override { return &StaticClassInfo(); }
};

// A form with published fields, in the order they are declared, and one handler.
class TProbeForm : public TProbeRoot {
  public:
    TProbeTable* Table1 = nullptr;
    TProbeSource* Source1 = nullptr;
    TProbeButton* Button1 = nullptr;

    void Button1Click(TObject* sender) {
        EventLog().push_back(std::string("Button1Click ") +
                             (sender == Button1 ? "from Button1" : "from ?"));
    }

    static const ClassInfo& StaticClassInfo() {
        static const ClassInfo& info =
            ClassInfoBuilder<TProbeForm>("TProbeForm", &TProbeRoot::StaticClassInfo())
                .Field("Table1", &TProbeForm::Table1)
                .Field("Source1", &TProbeForm::Source1)
                .Field("Button1", &TProbeForm::Button1)
                .Method("Button1Click", &TProbeForm::Button1Click)
                .Build();
        return info;
    }
    const ClassInfo* GetClassInfo() const noexcept override { return &StaticClassInfo(); }
};

// Makes every probe class known to the registry, as a form's fields would.
inline void RegisterProbeClasses() {
    (void)TAbstractProbe::StaticClassInfo();
    (void)TProbeTable::StaticClassInfo();
    (void)TProbeSource::StaticClassInfo();
    (void)TProbeButton::StaticClassInfo();
    (void)TProbePanel::StaticClassInfo();
    (void)TProbeRoot::StaticClassInfo();
    (void)TProbeForm::StaticClassInfo();
}

}  // namespace qv::test
