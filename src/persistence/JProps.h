#pragma once

#include "persistence/JClasses.h"
#include "persistence/JIntf.h"
#include "platform/classes/Component.h"
#include "platform/classes/IniFiles.h"
#include "platform/classes/Streams.h"
#include "platform/classes/Strings.h"

#include <memory>
#include <string_view>

// A component as object text: the platform writer's binary form of it (children left out when
// IgnoreChildren), converted to text with the two filters, accents normalised. Errors of the
// writer reach the caller; the conversion's own end the text where they happen.
AnsiString ComponentToText(TComponent* component, bool ignoreChildren,
                           std::string_view objectFilter, std::string_view propertyFilter);

// Reads the text from its first "object " + Name (the component's own name when Name is empty)
// into Component; a text without it reads nothing. Parser and reader errors reach the caller.
void TextToComponent(const AnsiString& text, std::string_view name, TComponent* component);

// The text with its first line replaced by "object Name: Class" of the component, unless that
// line already contains it; every line ends in CR LF. EListError for an empty text.
AnsiString NormalizeObjectHeader(const AnsiString& text, TComponent* component);

// The binary form as indented object text. ObjectFilter selects the objects (besides the first)
// whose names occur in it, PropertyFilter the properties whose names occur in it; empty selects
// all. A damaged stream ends the text where the damage starts.
AnsiString ObjectBinaryToText(TStream& input, std::string_view objectFilter,
                              std::string_view propertyFilter);

// Where an apostrophe directly precedes "ó": "''ó'#" becomes "'#243#", then "''ó" becomes
// "'#243'"; other texts are returned as they are.
AnsiString NormalizeAccents(AnsiString text);

// ---- stored components and profiles ----

class TStoredComponent;

// A component with a profile's identity (name, identifiers, type, version) and text access that
// keeps no text of its own; descendants produce and apply it.
class TPersistStoredComponent : public TJmInterfacedComponent, public IProfileStored {
 public:
  explicit TPersistStoredComponent(TComponent* owner);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  void* FindInterface(const TGUID& iid) override;

  const WideString& Stored_IdStored() const { return idStored_; }
  void SetStored_IdStored(const WideString& id) { idStored_ = id; }
  const WideString& Stored_Name() const { return name_; }
  void SetStored_Name(const WideString& name) { name_ = name; }
  int Stored_Type() const { return type_; }
  void SetStored_Type(int type) { type_ = type; }
  // "6.0" while empty.
  WideString Stored_Version() const;
  void SetStored_Version(const WideString& version) { version_ = version; }
  const WideString& CoreID() const { return coreId_; }
  void SetCoreID(const WideString& id) { coreId_ = id; }
  const WideString& Title() const { return title_; }
  void SetTitle(const WideString& title) { title_ = title; }

  // IProfileStored. Errors of the store reach the caller.
  void ExchangeWithStore(IProfileStore* store) override;
  void PutIntoStore(IProfileStore* store) override;
  void SetStoredText(const WideString& text) override { SetWideText(text); }
  WideString GetStoredText() override { return GetWideText(); }
  WideString GetStoredName() override { return Stored_Name(); }
  void SetStoredName(const WideString& name) override { SetStored_Name(name); }
  WideString GetStoredIdStored() override { return Stored_IdStored(); }
  void SetStoredIdStored(const WideString& id) override { SetStored_IdStored(id); }
  WideString GetStoredIdn() override { return storedIdn_; }
  void SetStoredIdn(const WideString& idn) override { storedIdn_ = idn; }
  int GetStoredType() override { return Stored_Type(); }
  void SetStoredType(int type) override { SetStored_Type(type); }
  bool SupportLastUsed() override { return GetSupportLastUsed(); }
  WideString GetStoredVersion() override { return Stored_Version(); }
  void SetStoredVersion(const WideString& version) override { SetStored_Version(version); }
  void RestoreInitialProps() override { RestoreInitial(); }

  virtual AnsiString GetText() { return {}; }
  virtual void SetText(const AnsiString& /*text*/) {}
  // The profile as Windows-1250 text: a character the code page lacks is refused (EEncodingError)
  // before anything changes.
  virtual void SetWideText(const WideString& text);
  virtual WideString GetWideText();
  virtual void RestoreInitial() {}
  virtual void AfterRestoreInitial() {}
  virtual bool GetSupportLastUsed() { return true; }

 protected:
  bool KeepsText() const { return keepsText_; }
  void SetKeepsText(bool keepsText) { keepsText_ = keepsText; }
  bool CustomText() const { return customText_; }
  void SetCustomText(bool customText) { customText_ = customText; }

 private:
  WideString idStored_;
  WideString name_ = u"<domyślny>";
  int type_ = 3000;
  WideString version_ = u"6.0";
  WideString coreId_;
  WideString title_;
  WideString storedIdn_ = u"{0}";
  bool keepsText_ = false;
  bool customText_ = false;
};

// Binds a stored component's list of stored items to the property storage, over an INI document
// whose section is "StoredSection".
class TCustomStoreProps : public TObject {
 public:
  TMemIniFile& IniDocument() { return ini_; }
  TStringList& StoredList() { return storedList_; }
  TStoredComponent* Root() const { return root_; }
  void SetRoot(TStoredComponent* root) { root_ = root; }

  // Keys that are not written again keep their values.
  void SaveToIni();
  // Never fails outward: what does not load keeps its value.
  void LoadFromIni();
  AnsiString GetIniText() const { return ini_.Text(); }
  void SetIniText(std::string_view text) { ini_.SetText(text); }

 protected:
  virtual AnsiString ReadValue(std::string_view section, std::string_view key,
                               std::string_view defaultValue);
  virtual void WriteValue(std::string_view section, std::string_view key, std::string_view value);

 private:
  TMemIniFile ini_;
  TStringList storedList_;
  TStoredComponent* root_ = nullptr;
};

using TGetDataSetEvent = TMethodRef<TObject*, TDataSet*&>;
using TStoredEditEvent = TMethodRef<TObject*, bool&>;
using TStoredChoiceEvent = TMethodRef<TObject*, AnsiString&, bool&>;

// A component whose profile text comes from the published properties of the components its
// stored list names (an INI text), or is kept verbatim, or is made by a descendant. It can keep
// the profile it was loaded with and restore it.
//
// The constructor runs this class's PrepareStoreProps, not a descendant's (C++ does not dispatch
// to a descendant from a constructor); every save and load prepares again.
class TStoredComponent : public TPersistStoredComponent {
 public:
  explicit TStoredComponent(TComponent* owner);
  ~TStoredComponent() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TNotifyEvent OnAfterSetProps, OnBeforeGetProps;
  AnsiString Descryption;
  TGetDataSetEvent OnGetStoredDataSet; // for the outside store; nothing here raises it
  TNotifyEvent OnCheckDataSetProfile, OnToVisual, OnFromVisual;
  TStoredEditEvent OnWantEditProfile;
  TStoredChoiceEvent OnWantChoiceProfile;
  TNotifyEvent OnAfterRestoreInitialProps, OnBeforeEditorProps;

  AnsiString GetText() override;
  void SetText(const AnsiString& text) override;
  void SetWideText(const WideString& text) override;
  WideString GetWideText() override;
  void RestoreInitial() override;
  void AfterRestoreInitial() override;
  void Loaded() override;

  TCustomStoreProps& StoreProps() { return *storeProps_; }
  const WideString& InitialText() const { return initialText_; }

  virtual TCustomStoreProps& PrepareStoreProps();
  virtual void SaveProps();
  virtual void LoadProps();
  virtual bool WantEditProfile();
  // The handler may change the identifier.
  virtual bool WantChoiceProfile(AnsiString& idn);
  virtual AnsiString GetCustomText() { return {}; }
  virtual void SetCustomText(const AnsiString& /*text*/) {}
  // Captures the initial profile once, when KeepInitial.
  virtual void SaveInitialProps();
  virtual void BeforeEditorProps();
  virtual void FromVisual();
  virtual void ToVisual();

 protected:
  bool KeepInitial() const { return keepInitial_; }
  void SetKeepInitial(bool keepInitial) { keepInitial_ = keepInitial; }
  const AnsiString& KeptText() const { return keptText_; }
  // For a descendant whose SaveProps makes the kept text itself.
  void SetKeptText(const AnsiString& text) { keptText_ = text; }

 private:
  std::unique_ptr<TCustomStoreProps> storeProps_;
  bool keepInitial_ = false;
  WideString initialText_;
  AnsiString keptText_;
};

// A reference-counted profile whose text is a plain field, for descendants that compute it.
class TProfileStored : public TInterfacedObject, public IProfileStored {
 public:
  void* FindInterface(const TGUID& iid) override;

  void ExchangeWithStore(IProfileStore* store) override;
  void PutIntoStore(IProfileStore* store) override;
  void SetStoredText(const WideString& text) override { SetText(text); }
  WideString GetStoredText() override { return GetText(); }
  WideString GetStoredName() override { return Name; }
  void SetStoredName(const WideString& name) override { Name = name; }
  WideString GetStoredIdStored() override { return IdStored; }
  void SetStoredIdStored(const WideString& id) override { IdStored = id; }
  WideString GetStoredIdn() override { return Idn; }
  void SetStoredIdn(const WideString& idn) override { Idn = idn; }
  int GetStoredType() override { return Type; }
  void SetStoredType(int type) override { Type = type; }
  bool SupportLastUsed() override { return GetSupportLastUsed(); }
  WideString GetStoredVersion() override { return Version.empty() ? u"6.0" : Version; }
  void SetStoredVersion(const WideString& version) override { Version = version; }
  void RestoreInitialProps() override { RestoreInitial(); }

  int Type = 0;
  WideString Text, Version, Idn, IdStored, Name;

 protected:
  virtual void SetText(const WideString& text) { Text = text; }
  virtual WideString GetText() { return Text; }
  virtual bool GetSupportLastUsed() { return true; }
  virtual void RestoreInitial() {}
};
