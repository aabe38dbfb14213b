#pragma once

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Guid.h"

struct TClassInfo;
class TFiler;

// The root of every class with a class name, published properties or interfaces. A class with
// published properties declares `static const TClassInfo& StaticClassInfo()` and overrides
// ClassInfo() to return it; classes without their own entry report their nearest ancestor's.
class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  static const TClassInfo& StaticClassInfo();
  virtual const TClassInfo& ClassInfo() const { return StaticClassInfo(); }
  AnsiString ClassName() const;
  bool InheritsFrom(const TClassInfo& ancestor) const;

  // The object's implementation of an interface, without taking a reference; null when it has
  // none. Classes that implement interfaces extend it; the base answers through InterfaceDelegate.
  virtual void* FindInterface(const TGUID& iid);
  // The object, a part this one keeps alive, that answers Iid for it; null when none does.
  // References to such an interface count the part, so each object's count stays its own.
  virtual TObject* InterfaceDelegate(const TGUID& /*iid*/) { return nullptr; }
};

// An object that can copy itself from another of a compatible class.
class TPersistent : public TObject {
 public:
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // Copies Source into this object; Source's AssignTo decides when this class does not know it.
  virtual void Assign(const TPersistent* source);
  // The object that owns this one for streaming and name paths.
  virtual TPersistent* GetOwner() const { return nullptr; }
  // "Owner path.ClassName" for a plain persistent; components and collections give their own.
  virtual AnsiString GetNamePath() const;
  // Values streamed beside the published properties, each through Filer.DefineProperty.
  virtual void DefineProperties(TFiler& /*filer*/) {}

 protected:
  // Copies this object into Dest; the base raises the cannot-assign error.
  virtual void AssignTo(TPersistent* dest) const;
  [[noreturn]] void AssignError(const TPersistent* source) const;
};
