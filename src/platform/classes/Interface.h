#pragma once

#include "platform/classes/Object.h"

#include <atomic>
#include <utility>

// The base of every interface. Interfaces derive from it virtually, so an object that implements
// several of them still has one reference count and one identity.
struct IInterface {
  static constexpr TGUID IID = GuidLiteral("{00000000-0000-0000-C000-000000000046}");

  // On success Out holds the interface with one reference taken for the caller.
  virtual bool QueryInterface(const TGUID& iid, void** out) = 0;
  virtual int _AddRef() = 0;
  virtual int _Release() = 0;

 protected:
  ~IInterface() = default; // objects are freed through their class, never through an interface
};

// A counted interface reference: copying takes a reference, clearing or overwriting releases one.
template <class I> class IntfPtr {
 public:
  IntfPtr() = default;
  IntfPtr(std::nullptr_t) {}
  explicit IntfPtr(I* intf) : intf_(intf) {
    if (intf_)
      intf_->_AddRef();
  }
  IntfPtr(const IntfPtr& other) : IntfPtr(other.intf_) {}
  IntfPtr(IntfPtr&& other) noexcept : intf_(std::exchange(other.intf_, nullptr)) {}
  template <class J>
  requires std::is_convertible_v<J*, I*> IntfPtr(const IntfPtr<J>& other)
      : IntfPtr(static_cast<I*>(other.get())) {}
  ~IntfPtr() { reset(); }

  IntfPtr& operator=(IntfPtr other) noexcept {
    std::swap(intf_, other.intf_);
    return *this;
  }

  // Takes over a reference the caller already holds.
  static IntfPtr Adopt(I* intf) {
    IntfPtr ptr;
    ptr.intf_ = intf;
    return ptr;
  }

  void reset() {
    if (I* intf = std::exchange(intf_, nullptr))
      intf->_Release();
  }
  I* get() const { return intf_; }
  I* operator->() const { return intf_; }
  I& operator*() const { return *intf_; }
  explicit operator bool() const { return intf_ != nullptr; }
  friend bool operator==(const IntfPtr& a, const IntfPtr& b) { return a.intf_ == b.intf_; }

 private:
  I* intf_ = nullptr;
};

// Finds one of Self's interfaces by IID (IInterface itself through the first one); null when Self
// has none of them.
template <class Self, class First, class... Rest> void* InterfaceOf(Self* self, const TGUID& iid) {
  if (iid == IInterface::IID || iid == First::IID)
    return static_cast<First*>(self);
  if constexpr (sizeof...(Rest) > 0)
    return InterfaceOf<Self, Rest...>(self, iid);
  return nullptr;
}

// QueryInterface of an object whose FindInterface knows its interfaces: the found interface with
// one reference taken through the IInterface of the object that implements it (the object itself,
// or the part its InterfaceDelegate names).
bool QueryThroughFind(TObject& object, const TGUID& iid, void** out);

// The interface I of an object, with a reference; empty when the object has none.
template <class I> IntfPtr<I> Supports(TObject* object) {
  if (!object)
    return {};
  return IntfPtr<I>(static_cast<I*>(object->FindInterface(I::IID)));
}

template <class I> IntfPtr<I> Supports(const IntfPtr<IInterface>& intf) {
  void* out = nullptr;
  if (!intf || !intf->QueryInterface(I::IID, &out))
    return {};
  return IntfPtr<I>::Adopt(static_cast<I*>(out));
}

// A reference-counted object: it frees itself when its last reference goes. Create it with
// MakeIntf, which hands out the first reference.
class TInterfacedObject : public TObject, public virtual IInterface {
 public:
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  void* FindInterface(const TGUID& iid) override;
  bool QueryInterface(const TGUID& iid, void** out) override;
  int _AddRef() override;
  int _Release() override;
  int RefCount() const { return refCount_.load(); }

 protected:
  // One reference stands for the constructor, so that references taken and dropped while it runs
  // cannot free the object; MakeIntf adopts it.
  std::atomic<int> refCount_{1};

  template <class T, class... Args> friend IntfPtr<T> MakeIntf(Args&&... args);
};

template <class T, class... Args> IntfPtr<T> MakeIntf(Args&&... args) {
  return IntfPtr<T>::Adopt(new T(std::forward<Args>(args)...));
}

// A persistent object with interfaces but no count of its own: references go to its owner's
// IInterface when it has an owner and are not counted otherwise. It never frees itself.
class TInterfacedPersistent : public TPersistent, public virtual IInterface {
 public:
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  void* FindInterface(const TGUID& iid) override;
  bool QueryInterface(const TGUID& iid, void** out) override;
  int _AddRef() override;
  int _Release() override;

 private:
  IInterface* OwnerInterface() const;
};
