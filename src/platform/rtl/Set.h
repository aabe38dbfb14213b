/*
 * Stores a set of enumerators as a 32-bit mask in which bit n stands for the enumerator with value
 * n; union, difference and intersection are bitwise operations on two masks.
 */
#pragma once

#include <cstdint>
#include <initializer_list>

// A set of the first 32 values of an enumeration, as the platform's set types are streamed.
template <class E> class TSet {
 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> elements) {
    for (E e : elements)
      Include(e);
  }
  // Takes the mask as given, including bits that name no enumerator.
  static constexpr TSet FromBits(std::uint32_t bits) {
    TSet set;
    set.bits_ = bits;
    return set;
  }

  constexpr std::uint32_t Bits() const { return bits_; }
  constexpr bool Contains(E e) const { return bits_ & Bit(e); }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr void Include(E e) { bits_ |= Bit(e); }
  constexpr void Exclude(E e) { bits_ &= ~Bit(e); }

  constexpr TSet operator+(TSet other) const { return FromBits(bits_ | other.bits_); }
  constexpr TSet operator-(TSet other) const { return FromBits(bits_ & ~other.bits_); }
  constexpr TSet operator*(TSet other) const { return FromBits(bits_ & other.bits_); }
  friend constexpr bool operator==(TSet, TSet) = default;

 private:
  // Only values 0 to 31 have a bit; the set of values 0 and 2 gives the mask 5.
  static constexpr std::uint32_t Bit(E e) { return std::uint32_t{1} << static_cast<int>(e); }
  std::uint32_t bits_ = 0;
};
