#pragma once

#include "platform/classes/Interface.h"
#include "platform/rtl/AnsiString.h"

// The outside store that keeps profiles between runs. Only the operations this system calls are
// declared; the store itself is not part of it.
struct IProfileStore : virtual IInterface {
  static constexpr TGUID IID = GuidLiteral("{6B1F0E52-93D4-4C7A-8E25-1A7C3F90D4B8}");
  virtual void Commit() = 0;
  virtual WideString ReadText() = 0;
  virtual void WriteText(const WideString& text) = 0;
  virtual bool IsWriteMode() = 0;
};

// A profile: a named, typed and versioned text that captures a component's settings.
struct IProfileStored : virtual IInterface {
  static constexpr TGUID IID = GuidLiteral("{340424E1-22FF-11D6-B676-E0E6F4887422}");
  // Writes the profile to a store in write mode (and commits), otherwise applies the store's.
  virtual void ExchangeWithStore(IProfileStore* store) = 0;
  // Writes the profile to the store without committing.
  virtual void PutIntoStore(IProfileStore* store) = 0;
  virtual void SetStoredText(const WideString& text) = 0;
  virtual WideString GetStoredText() = 0;
  virtual WideString GetStoredName() = 0;
  virtual void SetStoredName(const WideString& name) = 0;
  virtual WideString GetStoredIdStored() = 0;
  virtual void SetStoredIdStored(const WideString& id) = 0;
  virtual WideString GetStoredIdn() = 0;
  virtual void SetStoredIdn(const WideString& idn) = 0;
  virtual int GetStoredType() = 0;
  virtual void SetStoredType(int type) = 0;
  virtual bool SupportLastUsed() = 0;
  virtual WideString GetStoredVersion() = 0;
  virtual void SetStoredVersion(const WideString& version) = 0;
  virtual void RestoreInitialProps() = 0;
};
