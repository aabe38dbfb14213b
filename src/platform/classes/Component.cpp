/*
 * Keeps a tree of owned components. A component joins its owner when it is constructed and leaves
 * when it is destroyed, and an owner destroys the components it owns, newest first. Names must be
 * unique within one owner, ignoring letter case. Free-notification links are kept on both sides,
 * so a component that does not own another still hears about its destruction. Notification passes
 * each insert or remove down through the owned components.
 */
#include "platform/classes/Component.h"

#include "platform/classes/TypeInfo.h"
#include "platform/rtl/TextRoutines.h"

#include <algorithm>

namespace {

void Erase(std::vector<TComponent*>& list, TComponent* component) {
  list.erase(std::remove(list.begin(), list.end(), component), list.end());
}

// Only ASCII letters and the underscore can start a name, so "_a1" is valid but "1a" and "ä" are
// not.
bool IsIdentStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

} // namespace

TComponent::TComponent(TComponent* owner) {
  if (owner)
    owner->InsertComponent(this);
}

TComponent::~TComponent() {
  state_.Include(TComponentStateFlag::csDestroying);
  // Each link is taken off both lists before Notification runs, so a handler that changes links
  // never sees this half-destroyed component again. The loop ends because every pass shortens this
  // list.
  while (!freeNotifies_.empty()) {
    TComponent* other = freeNotifies_.back();
    freeNotifies_.pop_back();
    Erase(other->freeNotifies_, this);
    other->Notification(this, TOperation::opRemove);
  }
  // This runs before the owner is told, so every owned component is gone while this one still has
  // its owner.
  DestroyComponents();
  if (owner_)
    owner_->RemoveComponent(this);
}

const TClassInfo& TComponent::StaticClassInfo() {
  static const TClassInfo info(
      "TComponent", &TPersistent::StaticClassInfo(), &ComponentFactory<TComponent>,
      {
          Property<TComponent>("Name", &TComponent::Name, &TComponent::SetName,
                               {.StoredIf = NotStored}),
          Property<TComponent>("Tag", &TComponent::Tag, &TComponent::SetTag, {.Default = 0}),
      });
  return info;
}

TComponent* TComponent::Components(int index) const {
  CheckListIndex(index, ComponentCount());
  return components_[static_cast<std::size_t>(index)];
}

int TComponent::ComponentIndex() const {
  if (!owner_)
    return -1;
  const auto& list = owner_->components_;
  return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

bool TComponent::IsValidIdent(std::string_view name) {
  if (name.empty() || !IsIdentStart(name[0]))
    return false;
  return std::all_of(name.begin() + 1, name.end(),
                     [](char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); });
}

void TComponent::SetName(std::string_view name) {
  if (name == name_)
    return;
  // An empty name is allowed and is never tested for clashes, so any number of siblings can have
  // no name.
  if (!name.empty() && !IsValidIdent(name))
    throw EComponentError("\""_a + AnsiString(name) + "\" nie jest poprawną nazwą komponentu."_a);
  if (owner_ && !name.empty()) {
    const TComponent* existing = owner_->FindComponent(name);
    if (existing && existing != this)
      throw EComponentError("Komponent o nazwie "_a + AnsiString(name) + " już istnieje."_a);
  }
  name_ = AnsiString(name);
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty())
    return nullptr;
  for (TComponent* component : components_)
    if (SameText(component->name_, name))
      return component;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
  // The duplicate check runs before the component leaves its old owner, so on a clash it stays
  // where it was.
  if (!component->name_.empty() && FindComponent(component->name_))
    throw EComponentError("Komponent o nazwie "_a + component->name_ + " już istnieje."_a);
  if (component->owner_)
    component->owner_->RemoveComponent(component);
  Insert(component);
  Notification(component, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  Notification(component, TOperation::opRemove);
  Remove(component);
}

void TComponent::Insert(TComponent* component) {
  components_.push_back(component);
  component->owner_ = this;
}

void TComponent::Remove(TComponent* component) {
  Erase(components_, component);
  component->owner_ = nullptr;
}

void TComponent::DestroyComponents() {
  // Every child is marked as destroying before any of them goes, so the siblings that are notified
  // can tell the difference between a sibling leaving and the whole group going.
  for (TComponent* component : components_)
    component->state_.Include(TComponentStateFlag::csDestroying);
  // Each destructor removes its component and tells the remaining siblings.
  while (!components_.empty())
    delete components_.back();
}

void TComponent::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::opRemove && component)
    RemoveFreeNotification(component);
  // The loop walks backwards by index, so it stays within bounds when a handler removes one of the
  // later components.
  for (auto i = components_.size(); i-- > 0;)
    components_[i]->Notification(component, operation);
}

void TComponent::FreeNotification(TComponent* component) {
  // Components of one owner already hear of each other through the owner.
  if (!component || component == this || (owner_ && component->owner_ == owner_))
    return;
  // The call back into the other component stops after one round. For A.FreeNotification(B), A
  // adds B and calls B.FreeNotification(A); B adds A and calls A.FreeNotification(B), which finds
  // B already in A's list and returns.
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end()) {
    freeNotifies_.push_back(component);
    component->FreeNotification(this);
  }
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  Erase(freeNotifies_, component);
  Erase(component->freeNotifies_, this);
}

void TComponent::MoveFreeNotification(TComponent* from, TComponent* to) {
  if (from == to)
    return;
  if (from)
    RemoveFreeNotification(from);
  if (to)
    FreeNotification(to);
}

void TComponent::Loaded() {
  state_.Exclude(TComponentStateFlag::csLoading);
}

void TComponent::SetState(TComponentStateFlag flag, bool on) {
  if (on)
    state_.Include(flag);
  else
    state_.Exclude(flag);
}

void TComponent::GetChildren(const std::function<void(TComponent*)>& proc, TComponent*) {
  for (TComponent* component : components_)
    proc(component);
}

void* TComponent::FindInterface(const TGUID& iid) {
  if (iid == IInterface::IID)
    return static_cast<IInterface*>(this);
  return TPersistent::FindInterface(iid);
}

bool TComponent::QueryInterface(const TGUID& iid, void** out) {
  return QueryThroughFind(*this, iid, out);
}
