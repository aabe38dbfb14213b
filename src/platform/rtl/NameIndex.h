#pragma once

#include "platform/rtl/TextRoutines.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

// Positions of named items by name ignoring letter case, the names staying with the items: an
// open-addressing table of hashes and positions, so filing a name allocates nothing of its own
// and emptying the index frees nothing item by item. `nameAt(position)` gives an item's name.
class TNameIndex {
 public:
  template <class NameAt>
  std::optional<std::size_t> Find(std::string_view name, const NameAt& nameAt) const {
    if (slots_.empty())
      return std::nullopt;
    const std::size_t hash = TFoldedTextHash{}(name);
    for (std::size_t at = hash & Mask();; at = (at + 1) & Mask()) {
      const TSlot& slot = slots_[at];
      if (slot.Filed == 0)
        return std::nullopt;
      if (slot.Hash == hash && SameText(nameAt(slot.Filed - 1), name))
        return slot.Filed - 1;
    }
  }

  // The position filed under the name, or `position` filed under it when there is none.
  template <class NameAt>
  std::size_t FindOrAdd(std::string_view name, std::size_t position, const NameAt& nameAt) {
    if (2 * (count_ + 1) > slots_.size())
      Grow();
    const std::size_t hash = TFoldedTextHash{}(name);
    for (std::size_t at = hash & Mask();; at = (at + 1) & Mask()) {
      TSlot& slot = slots_[at];
      if (slot.Filed == 0) {
        slot = {hash, position + 1};
        ++count_;
        return position;
      }
      if (slot.Hash == hash && SameText(nameAt(slot.Filed - 1), name))
        return slot.Filed - 1;
    }
  }

  // Files positions 0 to count - 1 afresh, after items were taken out.
  template <class NameAt> void Rebuild(std::size_t count, const NameAt& nameAt) {
    Clear();
    for (std::size_t position = 0; position < count; ++position)
      FindOrAdd(nameAt(position), position, nameAt);
  }

  void Clear() {
    slots_.assign(slots_.size(), TSlot{});
    count_ = 0;
  }

 private:
  struct TSlot {
    std::size_t Hash = 0;
    std::size_t Filed = 0; // the position plus one; 0 for an empty slot
  };

  std::size_t Mask() const { return slots_.size() - 1; }

  // At most half full, so a search soon meets an empty slot.
  void Grow() {
    std::vector<TSlot> old(std::bit_ceil(std::max<std::size_t>(16, 4 * (count_ + 1))));
    old.swap(slots_);
    for (const TSlot& slot : old)
      if (slot.Filed != 0)
        for (std::size_t at = slot.Hash & Mask();; at = (at + 1) & Mask())
          if (slots_[at].Filed == 0) {
            slots_[at] = slot;
            break;
          }
  }

  std::vector<TSlot> slots_;
  std::size_t count_ = 0;
};
