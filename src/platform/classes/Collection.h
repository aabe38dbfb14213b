#pragma once

#include "platform/classes/Object.h"

#include <string_view>
#include <vector>

class TCollection;

enum class TCollectionNotification { cnAdded, cnExtracting, cnDeleting };

// A collection or an item class that cannot work together.
class ECollectionError : public Exception {
 public:
  using Exception::Exception;
};

// One item of a collection. Items are made by their collection through the item class's factory,
// so the most derived constructor runs; an item adds itself to the collection it is given and
// leaves it when freed.
class TCollectionItem : public TPersistent {
 public:
  explicit TCollectionItem(TCollection* collection);
  ~TCollectionItem() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TCollection* Collection() const { return collection_; }
  // Moves the item to the end of another collection (null: to none); it gets that one's next ID.
  void SetCollection(TCollection* collection);
  // The position in the collection, -1 without one.
  int Index() const;
  // Moves the item; EListError outside 0..Count-1, and the item stays where it was. Nothing
  // happens without a collection.
  void SetIndex(int index);
  // Unique within the collection for its lifetime; never reused, even after the item is gone.
  int ID() const { return id_; }

  virtual AnsiString GetDisplayName() const { return ClassName(); }
  // The base keeps no name; it only tells the collection the item changed.
  virtual void SetDisplayName(std::string_view name);

  TPersistent* GetOwner() const override;
  // "<collection's path>[index]".
  AnsiString GetNamePath() const override;

 protected:
  // Tells the collection that this item changed, or with AllItems that the whole list did.
  void Changed(bool allItems);

 private:
  friend class TCollection;

  void Leave(TCollectionNotification action);

  TCollection* collection_ = nullptr;
  int id_ = 0;
};

// A list of items of one class that it owns and frees.
//
// Update runs after every change outside a BeginUpdate/EndUpdate bracket, and once with null at
// the end of the outermost bracket when anything changed inside it. Hooks run from the
// destructor reach only this class's own versions: a descendant that needs its hooks on the way
// out clears the collection in its own destructor.
class TCollection : public TPersistent {
 public:
  // ECollectionError unless ItemClass is a TCollectionItem with a factory.
  explicit TCollection(const TClassInfo& itemClass);
  ~TCollection() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  const TClassInfo& ItemClass() const { return itemClass_; }
  int Count() const { return static_cast<int>(items_.size()); }
  TCollectionItem* Items(int index) const; // EListError out of range
  // Assigns Source to the item at Index.
  void SetItem(int index, const TPersistent* source);

  TCollectionItem* Add();
  // A new item at Index (0..Count); EListError outside, and nothing is added.
  TCollectionItem* Insert(int index);
  void Delete(int index);
  void Clear();
  TCollectionItem* FindItemID(int id) const; // null when none has it

  void BeginUpdate() { ++updateCount_; }
  // An unmatched EndUpdate does nothing.
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }

  // From another collection: one new item per source item, each assigned from its source item,
  // in one update bracket. All or nothing: when an item's Assign raises, the collection keeps
  // the items it had before.
  void Assign(const TPersistent* source) override;

  TPersistent* GetOwner() const override { return nullptr; }
  // "<owner's path>.<property name>" when both are known, otherwise the class name. Without a
  // property name set, the owner's published class properties are searched for this collection.
  AnsiString GetNamePath() const override;
  const AnsiString& PropName() const { return propName_; }
  void SetPropName(std::string_view name) { propName_ = AnsiString(name); }

 protected:
  // The item that changed; null when any or all of them may have.
  virtual void Update(TCollectionItem* /*item*/) {}
  // cnAdded after an item joined, cnExtracting before it moves to another collection or to none,
  // cnDeleting before it is freed. An item joining from its constructor, or freed other than by
  // Delete, is only its TCollectionItem part at that moment.
  virtual void Notify(TCollectionItem* /*item*/, TCollectionNotification /*action*/) {}

 private:
  friend class TCollectionItem;

  void InsertItem(TCollectionItem* item);
  // Takes the item out without telling anyone; the caller notifies.
  void Detach(TCollectionItem* item) noexcept;
  void Changed(TCollectionItem* item);
  template <class F> void Bracketed(F&& change);

  const TClassInfo& itemClass_;
  std::vector<TCollectionItem*> items_;
  AnsiString propName_;
  int nextId_ = 0;
  int updateCount_ = 0;
  bool changedInUpdate_ = false;
};

// A collection with an owner, whose name path it forms.
class TOwnedCollection : public TCollection {
 public:
  TOwnedCollection(TPersistent* owner, const TClassInfo& itemClass)
      : TCollection(itemClass), owner_(owner) {}

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TPersistent* GetOwner() const override { return owner_; }

 private:
  TPersistent* owner_;
};

// An item class's factory: makes T in the collection given.
template <class T> TObject* ItemFactory(TObject* collection) {
  return new T(dynamic_cast<TCollection*>(collection));
}
