#pragma once

#include "platform/classes/Interface.h"
#include "platform/classes/Object.h"
#include "platform/rtl/Set.h"

#include <functional>
#include <string_view>
#include <vector>

enum class TOperation { opInsert, opRemove };

enum class TComponentStateFlag { csLoading, csReading, csWriting, csDestroying };
using TComponentState = TSet<TComponentStateFlag>;

class EComponentError : public Exception {
 public:
  using Exception::Exception;
};

// A component: owned components are freed with their owner, in reverse order of creation. Its
// IInterface does not count references; a descendant may count (see the interfaced component).
//
// A descendant whose own members must outlive its owned components' destruction calls
// DestroyComponents() in its destructor, since C++ runs the descendant's destructor first.
class TComponent : public TPersistent, public virtual IInterface {
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TComponent* Owner() const { return owner_; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const; // EListError out of range
  int ComponentIndex() const;              // position among the owner's components, -1 without

  const AnsiString& Name() const { return name_; }
  // A valid identifier (or empty), unique among the owner's components ignoring letter case;
  // EComponentError otherwise, and the name stays as it was.
  virtual void SetName(std::string_view name);
  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }

  // An owned component by name, ignoring letter case; null when there is none.
  TComponent* FindComponent(std::string_view name) const;
  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);
  void DestroyComponents();

  // Tells this component, and its owned components, that Component was inserted or is going away.
  virtual void Notification(TComponent* component, TOperation operation);
  // Asks to be told (opRemove) when Component is destroyed although this one does not own it.
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);
  // A reference's setter: this component's link leaves the old target (when any) for the new one.
  void MoveFreeNotification(TComponent* from, TComponent* to);

  TComponentState ComponentState() const { return state_; }
  // Reading from a description: Loading() sets csLoading, Loaded() clears it and lets the
  // component act on the values it received.
  void Loading() { state_.Include(TComponentStateFlag::csLoading); }
  virtual void Loaded();
  void SetState(TComponentStateFlag flag, bool on);

  // The owned components a writer writes as children; Root is the component being written.
  virtual void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root);

  TPersistent* GetOwner() const override { return owner_; }
  AnsiString GetNamePath() const override { return name_; }

  void* FindInterface(const TGUID& iid) override;
  bool QueryInterface(const TGUID& iid, void** out) override;
  int _AddRef() override { return -1; }
  int _Release() override { return -1; }

  static bool IsValidIdent(std::string_view name);

 private:
  void Insert(TComponent* component);
  void Remove(TComponent* component);

  TComponent* owner_ = nullptr;
  std::vector<TComponent*> components_;
  std::vector<TComponent*> freeNotifies_;
  AnsiString name_;
  int tag_ = 0;
  TComponentState state_;
};

// A factory for the class registry: creates T with the owner given.
template <class T> TObject* ComponentFactory(TObject* owner) {
  return new T(dynamic_cast<TComponent*>(owner));
}
