/*
 * Tests reference counting and interface lookup on TInterfacedObject and TInterfacedPersistent
 * through small local classes. TService implements two interfaces whose pointers share one count;
 * each IntfPtr obtained through Supports adds a reference and gives it back when destroyed.
 * TFrontDesk answers IGreeter through a TService it holds, so references to that interface are
 * counted on the held object. TPart shows references forwarded to an owner, and left uncounted
 * when there is no owner.
 */
#include "platform/classes/Interface.h"

#include "platform/classes/TypeInfo.h"

#include <gtest/gtest.h>

namespace {

struct IGreeter : virtual IInterface {
  static constexpr TGUID IID = GuidLiteral("{6C1B7B57-8A0E-4D43-9C39-0F3E2E0A7A01}");
  virtual AnsiString Greet() = 0;
};

struct ICounter : virtual IInterface {
  static constexpr TGUID IID = GuidLiteral("{6C1B7B57-8A0E-4D43-9C39-0F3E2E0A7A02}");
  virtual int Next() = 0;
};

// No class here implements IMissing, so queries for it exercise the failing path.
struct IMissing : virtual IInterface {
  static constexpr TGUID IID = GuidLiteral("{6C1B7B57-8A0E-4D43-9C39-0F3E2E0A7A03}");
};

// Sets a flag when freed, so tests see exactly when the last reference went.
class TService : public TInterfacedObject, public IGreeter, public ICounter {
 public:
  // The flag belongs to the test and must outlive the object.
  explicit TService(bool* freed) : freed_(freed) {}
  ~TService() override { *freed_ = true; }
  // The object's own interfaces are checked first, and anything else falls to the base class.
  void* FindInterface(const TGUID& iid) override {
    if (void* found = InterfaceOf<TService, IGreeter, ICounter>(this, iid))
      return found;
    return TInterfacedObject::FindInterface(iid);
  }
  AnsiString Greet() override { return "Dzień dobry"_a; }
  int Next() override { return ++n_; }

 private:
  bool* freed_;
  int n_ = 0;
};

TEST(InterfacedObject, LivesExactlyAsLongAsItsReferences) {
  bool freed = false;
  IntfPtr<TService> first = MakeIntf<TService>(&freed);
  // MakeIntf returns a pointer that holds the only reference.
  EXPECT_EQ(first->RefCount(), 1);
  {
    IntfPtr<IGreeter> greeter = Supports<IGreeter>(first.get());
    IntfPtr<ICounter> counter = Supports<ICounter>(first.get());
    // 1 from first plus one for each Supports result gives 3.
    EXPECT_EQ(first->RefCount(), 3);
    EXPECT_EQ(greeter->Greet(), "Dzień dobry"_a);
    EXPECT_EQ(counter->Next(), 1);
    // both interfaces share one identity and one count
    EXPECT_EQ(greeter->_AddRef(), 4);
    EXPECT_EQ(counter->_Release(), 3);
  }
  EXPECT_EQ(first->RefCount(), 1);
  EXPECT_FALSE(freed);
  // Dropping the last reference frees the object at once.
  first.reset();
  EXPECT_TRUE(freed);
}

TEST(InterfacedObject, OverwritingASlotFreesThePreviousService) {
  bool freedA = false, freedB = false;
  // The temporary from MakeIntf releases its reference at the end of the statement, so slot alone
  // keeps service A alive.
  IntfPtr<IGreeter> slot = Supports<IGreeter>(MakeIntf<TService>(&freedA).get());
  EXPECT_FALSE(freedA);
  slot = Supports<IGreeter>(MakeIntf<TService>(&freedB).get());
  // Assigning a new interface releases the old one, whose count falls to zero.
  EXPECT_TRUE(freedA);
  EXPECT_FALSE(freedB);
  slot = nullptr;
  EXPECT_TRUE(freedB);
}

TEST(InterfacedObject, QueryForMissingInterfaceTakesNoReference) {
  bool freed = false;
  auto service = MakeIntf<TService>(&freed);
  // out is preset to a non-null value to show that a failed query clears it.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_FALSE(service->QueryInterface(IMissing::IID, &out));
  EXPECT_EQ(out, nullptr);
  EXPECT_FALSE(Supports<IMissing>(service.get()));
  EXPECT_EQ(service->RefCount(), 1);
  // A plain IInterface pointer to the object still reaches its other interfaces.
  IntfPtr<IInterface> base(static_cast<IGreeter*>(service.get()));
  EXPECT_TRUE(Supports<ICounter>(base));
  EXPECT_FALSE(Supports<IGreeter>(static_cast<TObject*>(nullptr)));
}

// Answers IGreeter with a service it keeps, as a layout answers with its profile object.
class TFrontDesk : public TInterfacedObject, public ICounter {
 public:
  // The desk creates its service and holds one reference to it for its whole life.
  TFrontDesk(bool* freed, bool* serviceFreed)
      : freed_(freed), service_(MakeIntf<TService>(serviceFreed)) {}
  ~TFrontDesk() override { *freed_ = true; }
  void* FindInterface(const TGUID& iid) override {
    if (void* found = InterfaceOf<TFrontDesk, ICounter>(this, iid))
      return found;
    return TInterfacedObject::FindInterface(iid);
  }
  // Only IGreeter is delegated; any other id returns null, so lookup falls through and fails.
  TObject* InterfaceDelegate(const TGUID& iid) override {
    return iid == IGreeter::IID ? service_.get() : nullptr;
  }
  int Next() override { return 0; }
  TService& Service() const { return *service_; }

 private:
  bool* freed_;
  IntfPtr<TService> service_;
};

TEST(InterfacedObject, ADelegatedInterfaceCountsThePartThatImplementsIt) {
  bool deskFreed = false, serviceFreed = false;
  IntfPtr<TFrontDesk> desk = MakeIntf<TFrontDesk>(&deskFreed, &serviceFreed);
  TService& service = desk->Service();
  IntfPtr<IInterface> asked(static_cast<ICounter*>(desk.get()));
  {
    IntfPtr<IGreeter> queried = Supports<IGreeter>(asked);
    IntfPtr<IGreeter> found = Supports<IGreeter>(static_cast<TObject*>(desk.get()));
    ASSERT_TRUE(queried && found);
    EXPECT_EQ(queried.get(), static_cast<IGreeter*>(&service));
    EXPECT_EQ(found.get(), queried.get());
    // Delegated references are not counted on the desk. The service's 3 is the desk's held
    // reference plus queried and found.
    EXPECT_EQ(desk->RefCount(), 2); // ours and `asked`
    EXPECT_EQ(service.RefCount(), 3);
    EXPECT_FALSE(Supports<IMissing>(asked));
  }
  EXPECT_EQ(service.RefCount(), 1);

  // the part outlives its holder while someone still uses it, and no one is left behind
  IntfPtr<IGreeter> kept = Supports<IGreeter>(asked);
  // Releasing desk and asked frees the desk, which drops its reference to the service. kept still
  // holds one, so the service lives on.
  desk.reset();
  asked.reset();
  EXPECT_TRUE(deskFreed);
  EXPECT_FALSE(serviceFreed);
  EXPECT_EQ(kept->Greet(), "Dzień dobry"_a);
  kept.reset();
  EXPECT_TRUE(serviceFreed);
}

// An owner that counts the references its parts hand out.
class TCountingOwner : public TInterfacedPersistent {
 public:
  int count = 0;
  // Parts forward their counting here, so count shows how many references they handed out.
  int _AddRef() override { return ++count; }
  int _Release() override { return --count; }
};

class TPart : public TInterfacedPersistent, public IGreeter {
 public:
  // The owner is not owned by the part and must outlive it.
  explicit TPart(TPersistent* owner) : owner_(owner) {}
  TPersistent* GetOwner() const override { return owner_; }
  void* FindInterface(const TGUID& iid) override {
    if (void* found = InterfaceOf<TPart, IGreeter>(this, iid))
      return found;
    return TInterfacedPersistent::FindInterface(iid);
  }
  AnsiString Greet() override { return "part"; }

 private:
  TPersistent* owner_;
};

TEST(InterfacedPersistent, ReferencesGoToTheOwnerOrAreNotCounted) {
  TCountingOwner owner;
  TPart owned(&owner);
  {
    IntfPtr<IGreeter> ref = Supports<IGreeter>(&owned);
    EXPECT_EQ(owner.count, 1);
  }
  EXPECT_EQ(owner.count, 0);

  TPart loose(nullptr);
  {
    IntfPtr<IGreeter> ref = Supports<IGreeter>(&loose);
    // With no owner, _AddRef and _Release report -1 and free nothing; the part lives on the stack.
    EXPECT_EQ(ref->_AddRef(), -1);
    EXPECT_EQ(ref->_Release(), -1);
  }
  EXPECT_EQ(loose.Greet(), "part"); // not freed by its released references
}

} // namespace
