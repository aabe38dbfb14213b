#pragma once

#include "fields/JDB2.h"
#include "platform/classes/Interface.h"
#include "platform/db/ClientDataSet.h"
#include "platform/sql/SQLConnection.h"

#include <memory>
#include <unordered_map>

// ---- the busy-cursor service ----

// Shows the wait state around every cursor open; start and end always come in pairs.
struct IScreenCursor : virtual IInterface {
  static constexpr TGUID IID = GuidLiteral("{3C9E5A71-2B4D-4F0E-8C61-7D2A9B5E1F48}");
  virtual void StartWait(int mode) = 0;
  virtual void EndWait() = 0;
};

// The service of this system: a terminal shows no wait cursor, so both calls do nothing.
class TDBScreenCursorPersist : public TInterfacedObject, public IScreenCursor {
 public:
  void* FindInterface(const TGUID& iid) override;
  void StartWait(int) override {}
  void EndWait() override {}
};

IntfPtr<IScreenCursor>& ScreenCursor();
void StartScreenCursor();
void StopScreenCursor();

// ---- routines of the layer ----

// Puts the data set into edit state unless it is editing or inserting already.
void EditIfNeeded(TDataSet* dataSet);
// Posts the data set when it is editing or inserting.
void PostIfEditing(TDataSet* dataSet);

using TChoiceForFieldEvent = TMethodRef<TField*, TField*>;

class TDataSetPropsContainer;

// The base of the system's client data sets: an open never lets a database error escape (it is
// written to the error log and the data set stays closed), the chosen index survives a re-open,
// the constraint setting is written again after every internal open, and dates follow the rules
// of DataConvert below. It owns a tree controller and, once asked for, a property container.
class TJClientDataSet : public TClientDataSet {
 public:
  explicit TJClientDataSet(TComponent* owner);
  ~TJClientDataSet() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TChoiceForFieldEvent ChoiceForField; // stored with the form; never raised here

  // From the native forms: a day number of 0 or less is itself; a time stamp of day 0 and time 0
  // reads as 0.1; otherwise (day - 693594) + milliseconds / 86400000.
  TDateTime DataConvert(const TField& field, const TFieldData& native) const override;
  using TClientDataSet::DataConvert;

  // Fills the parent (and identifier) of new records when it is active; stored with the data set.
  TDBTreeController* TreeController() const { return tree_.get(); }
  // The validation-rules component, not owned; none unless a program sets one. A new one is told
  // it is attached; taking it away clears the data set's check constraints.
  TJmCustomValidationRules* Rules() const { return rules_; }
  void SetRules(TJmCustomValidationRules* rules);
  // The view's property container: made on first use (one read with the data set is taken
  // instead), owned by and bound to this data set, and the first thing its destructor frees.
  TDataSetPropsContainer* PropsContainer();

 protected:
  // Prepares the rules when the data set has fields.
  virtual void BeforeInternalOpen();
  virtual void AfterInternalOpen() { InternalOpenDone(); }
  virtual void BeforeInternalClose() {}
  virtual void AfterInternalClose() {}
  virtual void InternalOpenDone() {}
  // A field with rules is validated by the rules component, then by its own handler.
  virtual void FieldValidate(TField* field);
  virtual void RestoreViewProps() {}
  virtual void SaveViewProps() {}

  void DoBeforeOpen() override;
  void DoAfterOpen() override;
  void DoBeforeClose() override;
  void OpenCursor(bool infoQuery) override;
  void InternalOpen() override;
  void InternalClose() override;
  void CheckFieldCompatibility(TField& field, TFieldDef& def) override;
  void CreateFields() override;
  void DoBeforePost() override;
  void DoBeforeInsert() override;
  void DoOnNewRecord() override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void PrepareFieldRules();

  AnsiString savedIndexName_, savedIndexFieldNames_;
  std::unique_ptr<TDBTreeController> tree_;
  TDataSetPropsContainer* propsContainer_ = nullptr;
  TJmCustomValidationRules* rules_ = nullptr;
  // The handlers fields had before the rules took their OnValidate.
  std::unordered_map<const TField*, TFieldNotifyEvent> ownValidate_;
};

class TJSQLDataSet;
class TJmDataSetProvider;

// A client data set with its own provider and query: given a connection and a command text, it
// reads the statement's result. The form's persistent fields are mirrored onto the query on the
// first open, so the query delivers exactly their columns.
class TJMAMSQLClientDataSet : public TJClientDataSet {
 public:
  explicit TJMAMSQLClientDataSet(TComponent* owner);
  ~TJMAMSQLClientDataSet() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // Brings the query's fields up to date (below), then applies through the provider.
  int ApplyUpdates(int maxErrors) override;

  TJmDataSetProvider& InternalProvider() const { return *provider_; }
  TJSQLDataSet& SourceQuery() const { return *query_; }

  TSQLConnection* SQLConnection() const;
  // The same connection is allowed on an open data set; another needs it closed.
  void SetSQLConnection(TSQLConnection* connection);
  TProviderOptions Options() const;
  void SetOptions(TProviderOptions options);
  TUpdateMode UpdateMode() const;
  void SetUpdateMode(TUpdateMode mode);
  bool NoApplyUnUpdateFields() const;
  void SetNoApplyUnUpdateFields(bool value);
  // An action: True makes the field-definitions collection take its items over from the current
  // fields; it always reads False.
  bool LoadFieldDefsFromFields() const { return false; }
  void SetLoadFieldDefsFromFields(bool value);
  // The field definitions kept with the data set; setting copies into the owned collection.
  TFieldDefsCollection* FieldDefsCollection() const { return fieldDefsCollection_.get(); }
  void SetFieldDefsCollection(const TFieldDefsCollection* value);
  // True while the fields were built from FieldDefsCollection: the close destroys them.
  bool FieldsFromCollection() const { return fieldsFromCollection_; }

  // The extended field classes for the types that have one.
  const TClassInfo* GetFieldClass(TFieldType type) const override;

 protected:
  // A data set without fields and with definitions builds its fields from them first.
  void OpenCursor(bool infoQuery) override;
  void CloseCursor() override;
  void CreateFields() override;
  void InternalInitFieldDefs() override;
  // While the fields come from FieldDefsCollection, the property container takes the view over at
  // the start of every close and gives it back at the end of every successful open.
  void SaveViewProps() override;
  void RestoreViewProps() override;

 private:
  // The column definitions only, then fields for them, taken as persistent, with the
  // collection's settings and summaries. False when the definitions could not be had (the
  // failure is in the error log).
  bool BuildFieldsFromCollection();
  // Before every full open and apply: the query's fields mirrored again when they are not the
  // client's data fields, then the client's settings copied onto them.
  void SyncSourceFields();
  // The provider's record errors: the response stays as the provider set it.
  void ProviderUpdateError(TObject*, TDataSet*, const Exception&, TUpdateKind, TResolverResponse&) {
  }

  std::unique_ptr<TFieldDefsCollection> fieldDefsCollection_;
  std::unique_ptr<TJmDataSetProvider> provider_;
  std::unique_ptr<TJSQLDataSet> query_;
  bool fieldsFromCollection_ = false;
};

// The class placed on forms.
class TJSQLClientDataSet : public TJMAMSQLClientDataSet {
 public:
  using TJMAMSQLClientDataSet::TJMAMSQLClientDataSet;
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

// The internal query: the platform's query with the client data set's date rule and two more
// compatibility rules.
class TJSQLDataSet : public TSQLDataSet {
 public:
  using TSQLDataSet::TSQLDataSet;
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TDateTime DataConvert(const TField& field, const TFieldData& native) const override;
  using TSQLDataSet::DataConvert;

 protected:
  void CheckFieldCompatibility(TField& field, TFieldDef& def) override;
};

// The internal provider. Its own BeforeUpdateRecord, installed by the constructor, skips a
// modification that changes no field the source query updates, when NoApplyUnUpdateFields is set;
// a handler the user assigns replaces it.
class TJmDataSetProvider : public TDataSetProvider {
 public:
  explicit TJmDataSetProvider(TComponent* owner);
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  bool NoApplyUnUpdateFields() const { return noApplyUnUpdateFields_; }
  void SetNoApplyUnUpdateFields(bool value) { noApplyUnUpdateFields_ = value; }

 private:
  void SkipUnUpdatedRecord(TObject* sender, TDataSet* source, TDataSet* delta, TUpdateKind kind,
                           bool& applied);

  bool noApplyUnUpdateFields_ = false;
};

// Makes the query's fields copies of the client's data fields, of the standard class per type.
void MirrorFieldsToSource(TDataSet& client, TDataSet& source);

// A field per definition (nested ones under their full names), owned by the data set, unless it
// has fields (after removing them when Clear is set). Types without a field and hidden columns
// (unless the definitions show them) get none.
void CreateFieldsFromDefs(TDataSet& dataSet, bool clear);
