#pragma once

#include "platform/classes/Component.h"
#include "platform/classes/Interface.h"
#include "platform/rtl/Variant.h"

#include <atomic>

class TDataSet;

// A component whose interface references either follow the component rule (not counted; the
// owner, or whoever created it, frees it) or, when made with CreateRefCounted, are counted: the
// last released reference frees it. An owner that answers IInterface decides first.
class TJmInterfacedComponent : public TComponent {
 public:
  explicit TJmInterfacedComponent(TComponent* owner);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // T's full constructor runs with the owner; the object then starts counting from 0.
  template <class T> static T* CreateRefCounted(TComponent* owner) {
    T* object = new T(owner);
    object->refCounted_ = true;
    return object;
  }

  int _AddRef() override;
  int _Release() override;
  bool RefCounted() const { return refCounted_; }
  int RefCount() const { return refCount_.load(); }

 private:
  IntfPtr<IInterface> ownerInterface_;
  std::atomic<int> refCount_{0};
  bool refCounted_ = false;
};

// ---- application services ----

struct IApplicationSupport : virtual IInterface {
  static constexpr TGUID IID = GuidLiteral("{50925360-7CB5-11D6-B676-C8D2DAA04112}");
  // The operations nothing in this system calls keep neutral names; only their answers are fixed.
  virtual int Operation1() = 0;
  virtual int Operation2() = 0;
  virtual void Operation3() = 0;
  virtual AnsiString GetSupportText() = 0;
  virtual void SetSupportText(const AnsiString& text) = 0;
  virtual AnsiString Operation6() = 0;
  virtual int Operation7() = 0;
  virtual int Operation8() = 0;
  virtual AnsiString Operation9(const Variant& first, const Variant& second) = 0;
  virtual bool DebuggerPresent() = 0;
  virtual bool Operation11() = 0;
  virtual AnsiString Operation12(const Variant& first, const Variant& second) = 0;
  virtual int Operation13() = 0;
  // Kind 2 is the terminal's address, written after " IP:" in the error log.
  virtual AnsiString InfoText(int kind) = 0;
  virtual void Operation15() = 0;
  virtual void Operation16() = 0;
};

struct IKeysSupport : virtual IInterface {
  static constexpr TGUID IID = GuidLiteral("{DC2731EA-0278-470F-9F1F-5EBEB3F60A4E}");
  virtual void Operation1() = 0;
  virtual void Operation2() = 0;
  virtual bool Operation3() = 0;
  virtual bool Operation4() = 0;
  virtual int Operation5() = 0;
  virtual int Operation6() = 0;
  virtual Variant Operation7() = 0;
  virtual void Operation8() = 0;
  virtual int Operation9() = 0;
  virtual int Operation10() = 0;
  virtual int Operation11() = 0;
  virtual int Operation12() = 0;
};

// Services of the hosting application; no host is installed in this system, so the slot stays
// empty and every reader must cope without it.
struct IApplicationHost : virtual IInterface {
  static constexpr TGUID IID = GuidLiteral("{8F0C2D1E-5B7A-4C3E-9A61-2D4E7B9C0F13}");
  virtual TComponent* FindRootComponent(const AnsiString& name) = 0;
  virtual void NotifyUser(const AnsiString& text) = 0;
};

struct IAppLanguages : virtual IInterface {
  static constexpr TGUID IID = GuidLiteral("{43E5FE96-F91D-40CE-80DE-D5B07663378D}");
  virtual void TranslateDefault(const WideString& text, const WideString& defaultText,
                                const WideString& context, WideString& result) = 0;
  virtual void TranslateValue(const AnsiString& text, Variant& value,
                              const AnsiString& targetLanguage, const WideString& context) = 0;
  virtual void Translate(const WideString& text, const WideString& language,
                         const WideString& context, WideString& result) = 0;
  virtual bool Operation4() = 0;
  virtual IntfPtr<IInterface> Operation5() = 0;
  virtual TDataSet* GetDataSet() = 0;
  virtual bool SetTranslation(const WideString& text, const WideString& language,
                              const WideString& translation, const WideString& context) = 0;
  virtual bool FindTranslation(const WideString& text, const WideString& language,
                               WideString& result, const WideString& context) = 0;
  virtual AnsiString GetSourceLanguage() = 0;
  virtual void SetSourceLanguage(const AnsiString& language) = 0;
  virtual AnsiString GetLanguage() = 0;
  virtual void SetLanguage(const AnsiString& language) = 0;
};

class TApplicationSupportClass : public TInterfacedObject, public IApplicationSupport {
 public:
  void* FindInterface(const TGUID& iid) override;
  int Operation1() override { return 0; }
  int Operation2() override { return 0; }
  void Operation3() override {}
  AnsiString GetSupportText() override { return supportText_; }
  void SetSupportText(const AnsiString& text) override { supportText_ = text; }
  AnsiString Operation6() override { return {}; }
  int Operation7() override { return 800; }
  int Operation8() override { return 600; }
  AnsiString Operation9(const Variant& first, const Variant& second) override {
    return Slot1(first, second);
  }
  bool DebuggerPresent() override;
  bool Operation11() override { return true; }
  AnsiString Operation12(const Variant&, const Variant&) override { return {}; }
  int Operation13() override { return 0; }
  AnsiString InfoText(int) override { return {}; }
  void Operation15() override {}
  void Operation16() override {}

 protected:
  virtual AnsiString Slot1(const Variant&, const Variant&) { return {}; }

 private:
  AnsiString supportText_;
};

class TE_KeysSupportPersist : public TInterfacedObject, public IKeysSupport {
 public:
  void* FindInterface(const TGUID& iid) override;
  void Operation1() override {}
  void Operation2() override {}
  bool Operation3() override { return true; }
  bool Operation4() override { return true; }
  int Operation5() override { return 1; }
  int Operation6() override { return 0; }
  Variant Operation7() override { return Variant::Null(); }
  void Operation8() override {}
  int Operation9() override { return 0; }
  int Operation10() override { return 0; }
  int Operation11() override { return -1; }
  int Operation12() override { return 0; }
};

// The language service without a dictionary: every question falls back to the text it was given.
class TAppLanguagesPersist : public TInterfacedObject, public IAppLanguages {
 public:
  TAppLanguagesPersist();
  void* FindInterface(const TGUID& iid) override;

  void TranslateDefault(const WideString& text, const WideString& defaultText,
                        const WideString& context, WideString& result) override;
  void TranslateValue(const AnsiString& text, Variant& value, const AnsiString& targetLanguage,
                      const WideString& context) override;
  void Translate(const WideString& text, const WideString& language, const WideString& context,
                 WideString& result) override;
  bool Operation4() override { return false; }
  IntfPtr<IInterface> Operation5() override { return {}; }
  TDataSet* GetDataSet() override { return nullptr; }
  bool SetTranslation(const WideString& text, const WideString& language,
                      const WideString& translation, const WideString& context) override;
  bool FindTranslation(const WideString& text, const WideString& language, WideString& result,
                       const WideString& context) override;
  AnsiString GetSourceLanguage() override { return sourceLanguage_; }
  void SetSourceLanguage(const AnsiString& language) override { sourceLanguage_ = language; }
  AnsiString GetLanguage() override { return language_; }
  void SetLanguage(const AnsiString& language) override { language_ = language; }

 protected:
  // The dictionary's primitives; the base has no dictionary.
  virtual bool TranslationExists(const WideString& text, const WideString& language,
                                 const WideString& context);
  virtual bool UpdateTranslation(const WideString& text, const WideString& language,
                                 const WideString& translation, const WideString& context);
  virtual bool AddTranslation(const WideString& text, const WideString& language,
                              const WideString& translation, const WideString& context);
  virtual bool ReadTranslation(const WideString& text, const WideString& language,
                               WideString& result, const WideString& context);

 private:
  AnsiString sourceLanguage_;
  AnsiString language_;
};

// The registry's slots. An empty slot means the service is absent.
IntfPtr<IApplicationSupport>& ApplicationSupport();
IntfPtr<IKeysSupport>& KeysSupport();
IntfPtr<IAppLanguages>& AppLanguages();
IntfPtr<IApplicationHost>& ApplicationHost();

// The unit's start-up (host slot emptied, the three default services stored) and shut-down (every
// slot emptied, last declared first). A second start-up without a shut-down does nothing.
void StartApplicationClasses();
void StopApplicationClasses();
