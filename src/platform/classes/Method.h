#pragma once

#include <cstring>
#include <type_traits>

class TObject;

// The code half of a method reference: a thunk for the signature and the member pointer's bytes,
// so that references to the same method of the same object compare equal.
struct TMethodCode {
  using Thunk = void (*)();
  Thunk thunk = nullptr;
  const void* signature = nullptr;
  alignas(void*) unsigned char member[16] = {};

  friend bool operator==(const TMethodCode& a, const TMethodCode& b) {
    return a.thunk == b.thunk && a.signature == b.signature &&
           std::memcmp(a.member, b.member, sizeof a.member) == 0;
  }
};

// A method reference of any signature: what an event property holds.
struct TMethod {
  TObject* Data = nullptr;
  TMethodCode Code;

  bool Assigned() const { return Code.thunk != nullptr; }
  friend bool operator==(const TMethod&, const TMethod&) = default;
};

namespace method_detail {

template <class... Args> inline constexpr char kSignature = 0;

template <class C, class... Args>
void Call(TObject* data, const unsigned char* member, Args... args) {
  void (C::*method)(Args...);
  std::memcpy(&method, member, sizeof method);
  (static_cast<C*>(data)->*method)(args...);
}

} // namespace method_detail

// An event handler: an object and one of its methods. Empty means "not assigned".
template <class... Args> class TMethodRef {
 public:
  TMethodRef() = default;
  template <class C> TMethodRef(C* object, void (C::*method)(Args...)) {
    static_assert(std::is_base_of_v<TObject, C>);
    static_assert(sizeof method <= sizeof(TMethodCode::member));
    method_.Data = object;
    method_.Code.thunk = reinterpret_cast<TMethodCode::Thunk>(&method_detail::Call<C, Args...>);
    method_.Code.signature = &method_detail::kSignature<Args...>;
    std::memcpy(method_.Code.member, &method, sizeof method);
  }

  // The reference held by a TMethod of this signature; empty for another signature.
  static TMethodRef FromMethod(const TMethod& method) {
    TMethodRef ref;
    if (method.Code.signature == &method_detail::kSignature<Args...>)
      ref.method_ = method;
    return ref;
  }
  static bool Fits(const TMethod& method) {
    return !method.Assigned() || method.Code.signature == &method_detail::kSignature<Args...>;
  }

  const TMethod& AsMethod() const { return method_; }
  bool Assigned() const { return method_.Assigned(); }
  explicit operator bool() const { return Assigned(); }
  TObject* Data() const { return method_.Data; }

  void operator()(Args... args) const {
    using Call = void (*)(TObject*, const unsigned char*, Args...);
    reinterpret_cast<Call>(method_.Code.thunk)(method_.Data, method_.Code.member, args...);
  }

  friend bool operator==(const TMethodRef&, const TMethodRef&) = default;

 private:
  TMethod method_;
};

using TNotifyEvent = TMethodRef<TObject*>;
