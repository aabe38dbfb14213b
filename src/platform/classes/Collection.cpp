/*
 * Keeps an ordered list of items that each point back to their collection, and batches change
 * reports. An item joins from its own constructor through SetCollection and InsertItem, and leaves
 * through Leave or Delete, which notify, detach and report a change in that order. Detach is the
 * one step that removes an item from items_ and clears its back pointer. While an update count is
 * raised, Changed only marks a change, and the last EndUpdate calls Update(nullptr) once.
 * Bracketed ends its update even when the change throws.
 */
#include "platform/classes/Collection.h"

#include "platform/classes/TypeInfo.h"

#include <algorithm>
#include <string>
#include <utility>

namespace {

// The published property of Owner that holds Collection; empty when none does. Only properties
// declared of one of the collection's classes are read, so unrelated getters never run.
AnsiString PropertyHolding(const TPersistent& owner, const TCollection& collection) {
  for (const TPropInfo* prop : owner.ClassInfo().Properties()) {
    const TClassInfo* declared = prop->Type->ClassType();
    // The declared class is checked before the getter runs.
    if (prop->Type->Kind == TTypeKind::Class && declared &&
        collection.ClassInfo().InheritsFrom(*declared) &&
        std::get<TObject*>(prop->Get(owner)) == &collection)
      return AnsiString(prop->Name);
  }
  return {};
}

} // namespace

// ---- TCollectionItem ----

TCollectionItem::TCollectionItem(TCollection* collection) {
  // With a null collection the item stays free.
  SetCollection(collection);
}

TCollectionItem::~TCollectionItem() {
  if (collection_)
    Leave(TCollectionNotification::cnDeleting);
}

const TClassInfo& TCollectionItem::StaticClassInfo() {
  static const TClassInfo info("TCollectionItem", &TPersistent::StaticClassInfo(),
                               &ItemFactory<TCollectionItem>);
  return info;
}

// The collection is kept in a local because Detach clears collection_. The notification comes
// while the item is still listed, and the change reported afterwards covers the whole collection.
void TCollectionItem::Leave(TCollectionNotification action) {
  TCollection* collection = collection_;
  collection->Notify(this, action);
  collection->Detach(this);
  collection->Changed(nullptr);
}

// Setting the same collection does nothing. Otherwise the item leaves the old one with
// cnExtracting before InsertItem sets collection_ to the new one.
void TCollectionItem::SetCollection(TCollection* collection) {
  if (collection == collection_)
    return;
  if (collection_)
    Leave(TCollectionNotification::cnExtracting);
  if (collection)
    collection->InsertItem(this);
}

int TCollectionItem::Index() const {
  if (!collection_)
    return -1;
  const auto& items = collection_->items_;
  return static_cast<int>(std::find(items.begin(), items.end(), this) - items.begin());
}

// The index must lie in [0, Count). Moving A from 0 to 2 in ABCD rotates the first three into
// BCAD; moving C from 2 to 0 gives CABD. The change is reported for all items.
void TCollectionItem::SetIndex(int index) {
  if (!collection_)
    return;
  auto& items = collection_->items_;
  CheckListIndex(index, static_cast<int>(items.size()));
  const int current = Index();
  if (index == current)
    return;
  const auto at = [&](int i) {
    return items.begin() + i;
  };
  if (current < index)
    std::rotate(at(current), at(current + 1), at(index + 1));
  else
    std::rotate(at(index), at(current), at(current + 1));
  Changed(true);
}

// The name is not stored; only this item's change is reported.
void TCollectionItem::SetDisplayName(std::string_view) {
  Changed(false);
}

void TCollectionItem::Changed(bool allItems) {
  if (collection_)
    collection_->Changed(allItems ? nullptr : this);
}

TPersistent* TCollectionItem::GetOwner() const {
  return collection_;
}

AnsiString TCollectionItem::GetNamePath() const {
  if (!collection_)
    return TPersistent::GetNamePath();
  AnsiString path = collection_->GetNamePath();
  if (path.empty())
    path = ClassName();
  return path + "[" + std::to_string(Index()) + "]";
}

// ---- TCollection ----

template <class F> void TCollection::Bracketed(F&& change) {
  BeginUpdate();
  try {
    change();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

TCollection::TCollection(const TClassInfo& itemClass) : itemClass_(itemClass) {
  // The item class must derive from TCollectionItem and have a factory; otherwise ECollectionError
  // is thrown.
  if (!itemClass.InheritsFrom(TCollectionItem::StaticClassInfo()) || !itemClass.Create)
    throw ECollectionError("Klasa "_a + AnsiString(itemClass.Name) +
                           " nie może być klasą elementów kolekcji."_a);
}

TCollection::~TCollection() {
  Clear();
}

const TClassInfo& TCollection::StaticClassInfo() {
  static const TClassInfo info("TCollection", &TPersistent::StaticClassInfo(), nullptr);
  return info;
}

const TClassInfo& TOwnedCollection::StaticClassInfo() {
  static const TClassInfo info("TOwnedCollection", &TCollection::StaticClassInfo(), nullptr);
  return info;
}

TCollectionItem* TCollection::Items(int index) const {
  CheckListIndex(index, Count());
  return items_[static_cast<std::size_t>(index)];
}

void TCollection::SetItem(int index, const TPersistent* source) {
  Items(index)->Assign(source);
}

// Items always join at the end; Insert moves them afterwards.
TCollectionItem* TCollection::Add() {
  // The item joins from its own constructor.
  return static_cast<TCollectionItem*>(itemClass_.Create(this));
}

TCollectionItem* TCollection::Insert(int index) {
  // Count itself is a valid index here, meaning append.
  CheckListIndex(index, Count() + 1);
  TCollectionItem* item = nullptr;
  Bracketed([&] {
    item = Add();
    item->SetIndex(index);
  });
  return item;
}

void TCollection::Delete(int index) {
  TCollectionItem* item = Items(index);
  Notify(item, TCollectionNotification::cnDeleting);
  // Detaching before delete leaves collection_ null, so the destructor does not leave a second
  // time.
  Detach(item);
  delete item;
  Changed(nullptr);
}

void TCollection::Clear() {
  if (items_.empty())
    return;
  Bracketed([&] {
    // Deleting from the last item keeps each Detach search at its first step.
    while (!items_.empty())
      Delete(Count() - 1);
  });
}

// A linear search. Ids come from nextId_, which only grows, so an item that rejoins gets a new id.
TCollectionItem* TCollection::FindItemID(int id) const {
  const auto it = std::find_if(items_.begin(), items_.end(),
                               [id](const TCollectionItem* item) { return item->id_ == id; });
  return it == items_.end() ? nullptr : *it;
}

void TCollection::EndUpdate() {
  // An EndUpdate with no update open is ignored.
  if (updateCount_ == 0)
    return;
  if (--updateCount_ == 0 && std::exchange(changedInUpdate_, false))
    Update(nullptr);
}

void TCollection::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TCollection*>(source);
  if (!other) {
    TPersistent::Assign(source);
    return;
  }
  // The copies go after the old items, which leave only when every copy succeeded. Counting the
  // source first makes assigning a collection to itself work too.
  Bracketed([&] {
    const int kept = Count();
    const int wanted = other->Count();
    try {
      for (int i = 0; i < wanted; ++i)
        Add()->Assign(other->Items(i));
    } catch (...) {
      while (Count() > kept)
        Delete(Count() - 1);
      throw;
    }
    // With 3 kept items and a 2-item source: 2 copies make 5, then indices 2, 1, 0 go, leaving the
    // 2 copies.
    for (int i = kept; i-- > 0;)
      Delete(i);
  });
}

AnsiString TCollection::GetNamePath() const {
  if (const TPersistent* owner = GetOwner()) {
    const AnsiString ownerPath = owner->GetNamePath();
    if (!ownerPath.empty()) {
      // propName_ is used when set; otherwise the owner's properties are searched.
      const AnsiString prop = propName_.empty() ? PropertyHolding(*owner, *this) : propName_;
      if (!prop.empty())
        return ownerPath + "." + prop;
    }
  }
  return ClassName();
}

void TCollection::InsertItem(TCollectionItem* item) {
  items_.push_back(item);
  item->collection_ = this;
  // The id is assigned only after the item is listed.
  item->id_ = nextId_++;
  try {
    Notify(item, TCollectionNotification::cnAdded);
    Changed(nullptr);
  } catch (...) {
    // An item joining from its constructor must not stay listed when that constructor raises.
    Detach(item);
    throw;
  }
}

void TCollection::Detach(TCollectionItem* item) noexcept {
  // From the end, where Clear takes its items: clearing a large collection stays linear.
  const auto it = std::find(items_.rbegin(), items_.rend(), item);
  // The item must be listed: the search is not checked before the erase.
  items_.erase(std::next(it).base());
  item->collection_ = nullptr;
}

void TCollection::Changed(TCollectionItem* item) {
  // During an update this only marks the change, and the item is not passed on.
  if (updateCount_ > 0)
    changedInUpdate_ = true;
  else
    Update(item);
}
