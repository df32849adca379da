// Components and their owner tree.
//
// A component has a name and at most one owner. The owner holds its components and frees them
// in the reverse order of their creation when it is destroyed; nothing else frees a component.
// While a stored description is being read the component is "loading": settings that would act
// at once (a data set stored as open) wait until Loaded() is called, after every component of
// the description exists and every reference between them is resolved.
//
// The program's settings travel down the owner tree: a component given settings (UseSettings)
// has them, and so has every component it owns, at any depth, that was given none of its own.
// The application holds the settings found at start and gives them to each form before the form
// reads its description, so that a component read with it finds them when it starts what its
// stored settings ask for (a table opening). Nothing holds them for the whole process.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class ClassInfo;
struct ProgramSettings;

// The root of every object that can raise events: the sender of a handler.
class TObject {
  public:
    virtual ~TObject() = default;
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
};

class TComponent : public TObject {
  public:
    TComponent() = default;
    ~TComponent() override;

    // Creates a component of class T owned by this one and returns it. The owner frees it.
    template <class T, class... Args>
    T& CreateComponent(Args&&... args) {
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *owned;
        InsertComponent(std::move(owned));
        return ref;
    }

    // Takes ownership of a component made elsewhere (by a class factory).
    TComponent& InsertComponent(std::unique_ptr<TComponent> component);

    // Frees the owned components now, newest first. The destructor calls it too.
    void DestroyComponents();

    const std::string& Name() const noexcept { return name_; }
    // Raises EComponentError when a sibling owned by the same owner already has the name, or
    // the name is not an identifier. An empty name is allowed.
    void SetName(std::string name);

    TComponent* Owner() const noexcept { return owner_; }
    int ComponentCount() const noexcept { return static_cast<int>(components_.size()); }
    TComponent& Component(int index) const { return *components_.at(static_cast<size_t>(index)); }
    // The owned component of that name (case-insensitive), or nullptr.
    TComponent* FindComponent(std::string_view name) const;

    // The settings given to this component, else those of its owner, and so on up the tree;
    // nullptr when none were given on the way (a component made outside a program).
    [[nodiscard]] const ProgramSettings* Settings() const noexcept;
    // Gives this component, and what it owns, `settings` (nullptr: take the owner's again). Not
    // owned: they must outlive the component.
    void UseSettings(const ProgramSettings* settings) noexcept { settings_ = settings; }

    // Loading from a stored description.
    bool IsLoading() const noexcept { return loading_; }
    void BeginLoading() noexcept { loading_ = true; }
    // Ends loading and lets the component settle its stored settings.
    void EndLoading() {
        loading_ = false;
        Loaded();
    }
    // Called once every component read with this one has ended loading: a component whose
    // stored settings start something (a data set stored as open) starts it here, when all
    // it may rely on is complete.
    virtual void ApplyStoredState() {}

    // Called by the description reader for a component written inside another one's block
    // (a control inside its form): the enclosing component. Non-visual components ignore it.
    virtual void SetParentComponent(TComponent* /*parent*/) {}

    // The class's registered description (name, properties), or nullptr when unregistered.
    virtual const ClassInfo* GetClassInfo() const noexcept { return nullptr; }
    // The registered class name, or "TComponent".
    const char* ClassName() const noexcept;

  protected:
    // Called once loading is done.
    virtual void Loaded() {}

  private:
    std::string name_;
    TComponent* owner_ = nullptr;
    const ProgramSettings* settings_ = nullptr;
    std::vector<std::unique_ptr<TComponent>> components_;
    bool loading_ = false;
};

}  // namespace qv
