#pragma once

#include "persistence/JClasses.h"

class TDataSet;

// The columns of the translation table, named by the translation layer's start-up and emptied at
// its shut-down. The row identifier's column is always "GUID".
struct TTranslationColumns {
  AnsiString Context, FromLang, ToLang, FromStr, ToStr;
};
TTranslationColumns& TranslationColumns();

// The language service over a translation table. The table comes from OpenDataSet, which a
// descendant overrides; the service neither opens nor frees it. Without a table every question
// falls back as in TAppLanguagesPersist.
class TAppLanguagesDBPersist : public TAppLanguagesPersist {
 public:
  // Makes the service and then lets it open its table: a constructor would reach only this
  // class's OpenDataSet, never a descendant's.
  template <class T = TAppLanguagesDBPersist, class... Args>
  static IntfPtr<T> Create(Args&&... args) {
    IntfPtr<T> service = MakeIntf<T>(std::forward<Args>(args)...);
    static_cast<TAppLanguagesDBPersist*>(service.get())->OpenDataSet();
    return service;
  }

  TDataSet* GetDataSet() override { return dataSet_; }

 protected:
  TAppLanguagesDBPersist() = default;

  bool TranslationExists(const WideString& text, const WideString& language,
                         const WideString& context) override;
  bool UpdateTranslation(const WideString& text, const WideString& language,
                         const WideString& translation, const WideString& context) override;
  bool AddTranslation(const WideString& text, const WideString& language,
                      const WideString& translation, const WideString& context) override;
  bool ReadTranslation(const WideString& text, const WideString& language, WideString& result,
                       const WideString& context) override;
  virtual bool HasDataSet() { return dataSet_ != nullptr; }
  // Supplies the translation table; this class has none.
  virtual void OpenDataSet() { dataSet_ = nullptr; }
  // The identifier of a new row; empty when none could be made.
  virtual AnsiString NewRowGuid();

  void SetDataSet(TDataSet* dataSet) { dataSet_ = dataSet; }

 private:
  template <class T, class... Args> friend IntfPtr<T> MakeIntf(Args&&... args);
  // Asks HasDataSet, and after one more OpenDataSet asks again.
  bool DataSetReady();

  TDataSet* dataSet_ = nullptr;
};

// The translation layer's start-up step: the busy cursor, the column names and a table-backed
// language service in the languages slot (the application classes' step replaces it). Its
// shut-down empties them in reverse.
void StartTranslationLayer();
void StopTranslationLayer();
