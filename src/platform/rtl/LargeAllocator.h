#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <sys/mman.h>

// An allocator for large transient arrays (sort keys of a million records): from 2 MiB up they
// are asked of the system in huge pages where it has them. The first touch of each 4 KiB page
// costs a fault, and on a virtual machine those faults took longer than the sort itself.
template <class T> class TLargeAllocator {
 public:
  using value_type = T;

  TLargeAllocator() = default;
  template <class U> TLargeAllocator(const TLargeAllocator<U>&) {}

  T* allocate(std::size_t count) {
    const std::size_t bytes = count * sizeof(T);
    if (bytes < kHugePage)
      return static_cast<T*>(::operator new(bytes));
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* memory = std::aligned_alloc(kHugePage, rounded);
    if (!memory)
      throw std::bad_alloc();
    madvise(memory, rounded, MADV_HUGEPAGE); // only advice: without huge pages it still works
    return static_cast<T*>(memory);
  }

  void deallocate(T* memory, std::size_t count) {
    if (count * sizeof(T) < kHugePage)
      ::operator delete(memory);
    else
      std::free(memory);
  }

  template <class U> bool operator==(const TLargeAllocator<U>&) const { return true; }

 private:
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;
};
