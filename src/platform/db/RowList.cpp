/*
 * Keeps row ids in order as a list of segments plus each segment's first position. `assign` fills
 * segments half full, `insert` and `erase` change one segment and shift the starts after it, and
 * `Split` halves a segment that grows past the maximum. Two hints cache raw pointers into the
 * segments read last. Every change forgets them first, since it may reallocate or remove the
 * storage they point into.
 */
#include "platform/db/RowList.h"

#include <algorithm>
#include <utility>

namespace {

// A full segment moves 8 KB on an insert; a list filled in one go leaves its segments half full,
// so inserts spread over it split nothing for a while.
constexpr std::size_t kSegmentMax = 2048;
constexpr std::size_t kSegmentFill = kSegmentMax / 2;

} // namespace

TRowList::TRowList(TRowList&& other) noexcept
    : segments_(std::move(other.segments_)), starts_(std::move(other.starts_)),
      size_(std::exchange(other.size_, 0)) {
  // Clearing the source drops hints that would point into segments this list now owns.
  other.clear();
}

TRowList& TRowList::operator=(TRowList&& other) noexcept {
  segments_ = std::move(other.segments_);
  starts_ = std::move(other.starts_);
  size_ = std::exchange(other.size_, 0);
  // This list's old hints point into segments just destroyed.
  ForgetHints();
  other.clear();
  return *this;
}

void TRowList::clear() {
  segments_.clear();
  starts_.clear();
  size_ = 0;
  ForgetHints();
}

void TRowList::assign(const std::vector<TRowId>& rows) {
  clear();
  // For example, 2500 rows make segments of 1024, 1024 and 452 ids starting at 0, 1024 and 2048.
  for (std::size_t from = 0; from < rows.size(); from += kSegmentFill) {
    const std::size_t to = std::min(rows.size(), from + kSegmentFill);
    segments_.emplace_back(rows.begin() + static_cast<std::ptrdiff_t>(from),
                           rows.begin() + static_cast<std::ptrdiff_t>(to));
    starts_.push_back(from);
  }
  size_ = rows.size();
}

// The first start greater than `at`, less one: with starts 0, 1024 and 2048, position 1500 gives
// 2, so segment 1.
std::size_t TRowList::SegmentOf(std::size_t at) const {
  return static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), at) -
                                  starts_.begin()) -
         1;
}

TRowList::THint TRowList::SpanOf(std::size_t at) const {
  // Unsigned subtraction wraps when `at` lies before the start, so one comparison checks both
  // ends; a forgotten hint has size zero and never matches.
  if (at - recent_.start < recent_.size)
    return recent_;
  if (at - previous_.start < previous_.size)
    return previous_;
  Remember(SegmentOf(at));
  return recent_;
}

void TRowList::insert(std::size_t before, TRowId row) {
  ForgetHints();
  if (before == size_) {
    // Appending to a full last segment starts a new one, so a list that only grows at its end
    // keeps full segments.
    if (segments_.empty() || segments_.back().size() >= kSegmentMax) {
      segments_.emplace_back();
      starts_.push_back(size_);
    }
    segments_.back().push_back(row);
    ++size_;
    Remember(segments_.size() - 1); // the neighbour is read next, as the order labels are given
    return;
  }
  const std::size_t segment = SegmentOf(before);
  std::vector<TRowId>& ids = segments_[segment];
  ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(before - starts_[segment]), row);
  ++size_;
  // Every later segment now begins one position further on.
  for (std::size_t later = segment + 1; later < starts_.size(); ++later)
    ++starts_[later];
  if (ids.size() > kSegmentMax)
    Split(segment);
  else
    Remember(segment);
}

void TRowList::Split(std::size_t segment) {
  std::vector<TRowId>& ids = segments_[segment];
  // For example, 2049 ids keep 1024 here and move 1025 into a new segment starting 1024 after this
  // one's start.
  const std::size_t half = ids.size() / 2;
  std::vector<TRowId> tail(ids.begin() + static_cast<std::ptrdiff_t>(half), ids.end());
  ids.resize(half);
  const auto after = static_cast<std::ptrdiff_t>(segment + 1);
  starts_.insert(starts_.begin() + after, starts_[segment] + half);
  segments_.insert(segments_.begin() + after, std::move(tail));
}

void TRowList::erase(std::size_t at) {
  ForgetHints();
  const std::size_t segment = SegmentOf(at);
  std::vector<TRowId>& ids = segments_[segment];
  ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(at - starts_[segment]));
  --size_;
  for (std::size_t later = segment + 1; later < starts_.size(); ++later)
    --starts_[later];
  // An emptied segment is removed, so no segment stays empty.
  if (ids.empty()) {
    segments_.erase(segments_.begin() + static_cast<std::ptrdiff_t>(segment));
    starts_.erase(starts_.begin() + static_cast<std::ptrdiff_t>(segment));
  }
}

void TRowList::Remember(std::size_t segment) const {
  // Keeping the segment read before lets reads that alternate across a boundary hit either hint.
  previous_ = recent_;
  recent_ = {segments_[segment].data(), starts_[segment], segments_[segment].size()};
}

std::size_t TRowList::find(TRowId row) const {
  // This is a linear scan of every segment in order, so the first match wins.
  for (std::size_t segment = 0; segment < segments_.size(); ++segment) {
    const std::vector<TRowId>& ids = segments_[segment];
    if (const auto at = std::find(ids.begin(), ids.end(), row); at != ids.end())
      return starts_[segment] + static_cast<std::size_t>(at - ids.begin());
  }
  return size_;
}

std::vector<TRowId> TRowList::ToVector() const {
  std::vector<TRowId> rows;
  rows.reserve(size_);
  for (const std::vector<TRowId>& ids : segments_)
    rows.insert(rows.end(), ids.begin(), ids.end());
  return rows;
}
