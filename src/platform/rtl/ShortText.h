#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Copies a text to `to` and returns the end of the copy. Up to 16 bytes move inline as two
// overlapping words: names and values in profiles are that short, and a call to the library's
// memcpy for each costs more than the copy itself.
inline char* CopyText(char* to, std::string_view text) {
  const char* from = text.data();
  const std::size_t size = text.size();
  const auto overlapping = [&]<class Word>(Word) {
    Word head;
    Word tail;
    std::memcpy(&head, from, sizeof head);
    std::memcpy(&tail, from + size - sizeof tail, sizeof tail);
    std::memcpy(to, &head, sizeof head);
    std::memcpy(to + size - sizeof tail, &tail, sizeof tail);
  };
  if (size > 16)
    std::memcpy(to, from, size);
  else if (size >= 8)
    overlapping(std::uint64_t{});
  else if (size >= 4)
    overlapping(std::uint32_t{});
  else
    for (std::size_t i = 0; i < size; ++i)
      to[i] = from[i];
  return to + size;
}

// Whether two texts hold the same bytes; up to 16 bytes compare inline as two overlapping words,
// for the same reason.
inline bool SameBytes(std::string_view a, std::string_view b) {
  const std::size_t size = a.size();
  if (size != b.size())
    return false;
  const auto overlapping = [&]<class Word>(Word) {
    Word headA;
    Word headB;
    Word tailA;
    Word tailB;
    std::memcpy(&headA, a.data(), sizeof headA);
    std::memcpy(&headB, b.data(), sizeof headB);
    std::memcpy(&tailA, a.data() + size - sizeof tailA, sizeof tailA);
    std::memcpy(&tailB, b.data() + size - sizeof tailB, sizeof tailB);
    return headA == headB && tailA == tailB;
  };
  if (size > 16)
    return std::memcmp(a.data(), b.data(), size) == 0;
  if (size >= 8)
    return overlapping(std::uint64_t{});
  if (size >= 4)
    return overlapping(std::uint32_t{});
  for (std::size_t i = 0; i < size; ++i)
    if (a[i] != b[i])
      return false;
  return true;
}
