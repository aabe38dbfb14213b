/*
 * Sets up the application-wide service objects: a component whose reference count goes to its
 * owner's interface when there is one, the debugger check, the keys-support object, and a language
 * object. The language object's lookups run through four hooks that, as written here, find
 * nothing. Four function-local slots hold the shared interfaces. StartApplicationClasses fills
 * them on its first call and StopApplicationClasses clears them on the matching last call, so the
 * two must be called in pairs. The Translate variants fall back to given or default text whenever
 * FindTranslation returns false.
 */
#include "persistence/JClasses.h"

#include "platform/classes/TypeInfo.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Process.h"

// The owner's interface is taken only here; while it is set, _AddRef and _Release forward to it
// and the component's own counter is not touched.
TJmInterfacedComponent::TJmInterfacedComponent(TComponent* owner) : TComponent(owner) {
  if (TPersistent* ownerObject = GetOwner())
    ownerInterface_ = Supports<IInterface>(ownerObject);
}

const TClassInfo& TJmInterfacedComponent::StaticClassInfo() {
  static const TClassInfo info("TJmInterfacedComponent", &TComponent::StaticClassInfo(),
                               &ComponentFactory<TJmInterfacedComponent>);
  return info;
}

// Checked in order: the owner's interface first, then the component's own counter when
// refCounted_, else the TComponent default.
int TJmInterfacedComponent::_AddRef() {
  if (ownerInterface_)
    return ownerInterface_->_AddRef();
  if (refCounted_)
    return ++refCount_;
  return TComponent::_AddRef();
}

int TJmInterfacedComponent::_Release() {
  if (ownerInterface_)
    return ownerInterface_->_Release();
  if (!refCounted_)
    return TComponent::_Release();
  // Example: with refCount_ at 1 and the component not yet destroying, count becomes 0 and the
  // object deletes itself; the returned 0 is read from a local, not from the deleted object.
  const int count = --refCount_;
  // Marked first, so that a reference taken and dropped while it is destroyed cannot free it again.
  if (count == 0 && !ComponentState().Contains(TComponentStateFlag::csDestroying)) {
    SetState(TComponentStateFlag::csDestroying, true);
    delete this;
  }
  return count;
}

void* TApplicationSupportClass::FindInterface(const TGUID& iid) {
  if (void* found = InterfaceOf<TApplicationSupportClass, IApplicationSupport>(this, iid))
    return found;
  return TInterfacedObject::FindInterface(iid);
}

bool TApplicationSupportClass::DebuggerPresent() {
  return IsDebuggerPresent();
}

void* TE_KeysSupportPersist::FindInterface(const TGUID& iid) {
  if (void* found = InterfaceOf<TE_KeysSupportPersist, IKeysSupport>(this, iid))
    return found;
  return TInterfacedObject::FindInterface(iid);
}

TAppLanguagesPersist::TAppLanguagesPersist() {
  SetSourceLanguage("pl");
  SetLanguage(FormatSettings().Language);
}

void* TAppLanguagesPersist::FindInterface(const TGUID& iid) {
  if (void* found = InterfaceOf<TAppLanguagesPersist, IAppLanguages>(this, iid))
    return found;
  return TInterfacedObject::FindInterface(iid);
}

bool TAppLanguagesPersist::FindTranslation(const WideString& text, const WideString& language,
                                           WideString& result, const WideString& context) {
  // An empty language means the object's current language.
  const WideString target = language.empty() ? AnsiToWide(GetLanguage()) : language;
  // A stored translation counts if it exists under the given context or under the empty context;
  // ReadTranslation is still asked with the given context.
  if (!TranslationExists(text, target, context) && !TranslationExists(text, target, u""))
    return false;
  return ReadTranslation(text, target, result, context);
}

void TAppLanguagesPersist::Translate(const WideString& text, const WideString& language,
                                     const WideString& context, WideString& result) {
  if (!FindTranslation(text, language, result, context))
    result = text;
}

void TAppLanguagesPersist::TranslateDefault(const WideString& text, const WideString& defaultText,
                                            const WideString& context, WideString& result) {
  const WideString fallback = defaultText.empty() ? text : defaultText;
  // The lookup uses "pl", the code passed to SetSourceLanguage in the constructor, not the current
  // language.
  if (!FindTranslation(text, u"pl", result, context))
    result = fallback;
}

void TAppLanguagesPersist::TranslateValue(const AnsiString& text, Variant& value,
                                          const AnsiString& targetLanguage,
                                          const WideString& context) {
  // The current value seeds the result only when it is a non-null string; when the lookup fails,
  // value is left as it was.
  WideString translation =
      value.IsNull() || !value.IsString() ? WideString() : value.AsWideString();
  if (!FindTranslation(AnsiToWide(text), u"pl", translation, context))
    return;
  value = translation;
  // A second step translates the found text into targetLanguage through the shared AppLanguages
  // slot, which replaces value again.
  if (!targetLanguage.empty() && AppLanguages()) {
    WideString translated;
    AppLanguages()->Translate(translation, AnsiToWide(targetLanguage), context, translated);
    value = translated;
  }
}

bool TAppLanguagesPersist::SetTranslation(const WideString& text, const WideString& language,
                                          const WideString& translation,
                                          const WideString& context) {
  const WideString target = language.empty() ? AnsiToWide(GetLanguage()) : language;
  // Updates an existing entry, otherwise adds one, so the same text, language and context never
  // take two paths.
  if (TranslationExists(text, target, context))
    return UpdateTranslation(text, target, translation, context);
  return AddTranslation(text, target, translation, context);
}

bool TAppLanguagesPersist::TranslationExists(const WideString&, const WideString&,
                                             const WideString&) {
  // These base hooks store nothing, so FindTranslation and SetTranslation both return false until
  // they are overridden.
  return false;
}

bool TAppLanguagesPersist::UpdateTranslation(const WideString&, const WideString&,
                                             const WideString&, const WideString&) {
  return false;
}

bool TAppLanguagesPersist::AddTranslation(const WideString&, const WideString&, const WideString&,
                                          const WideString&) {
  return false;
}

bool TAppLanguagesPersist::ReadTranslation(const WideString&, const WideString&, WideString& result,
                                           const WideString&) {
  result.clear();
  return false;
}

IntfPtr<IApplicationSupport>& ApplicationSupport() {
  // Built on first call; stays null until StartApplicationClasses assigns it.
  static IntfPtr<IApplicationSupport> slot;
  return slot;
}

IntfPtr<IKeysSupport>& KeysSupport() {
  static IntfPtr<IKeysSupport> slot;
  return slot;
}

IntfPtr<IAppLanguages>& AppLanguages() {
  static IntfPtr<IAppLanguages> slot;
  return slot;
}

IntfPtr<IApplicationHost>& ApplicationHost() {
  static IntfPtr<IApplicationHost> slot;
  return slot;
}

namespace {
int initCount = 0;
} // namespace

void StartApplicationClasses() {
  // Only the first call creates the objects; for example, after two starts and one stop the
  // services are still live.
  if (initCount++ != 0)
    return;
  ApplicationHost() = nullptr;
  ApplicationSupport() = MakeIntf<TApplicationSupportClass>();
  KeysSupport() = MakeIntf<TE_KeysSupportPersist>();
  AppLanguages() = MakeIntf<TAppLanguagesPersist>();
}

void StopApplicationClasses() {
  // A stop with the count already at 0 does nothing, so extra stops cannot push the count below
  // zero; the last stop releases the slots in reverse order of creation.
  if (initCount == 0 || --initCount != 0)
    return;
  ApplicationHost() = nullptr;
  AppLanguages() = nullptr;
  KeysSupport() = nullptr;
  ApplicationSupport() = nullptr;
}
