#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

using TRowId = std::uint32_t;

// Row ids in an order, held in segments of bounded length: an insert or erase in the middle of
// a large list moves the ids of one segment and a start per segment, never half the list. Reads
// by position cost a vector's as long as they stay in one of the two segments read last, as walks
// (beside reads of the cursor's own row) and the last steps of a binary search do; a read
// elsewhere first finds its segment by binary search.
class TRowList {
 public:
  class const_iterator;

  TRowList() = default;
  TRowList(const TRowList&) = delete;
  TRowList& operator=(const TRowList&) = delete;
  TRowList(TRowList&& other) noexcept;
  TRowList& operator=(TRowList&& other) noexcept;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  TRowId operator[](std::size_t at) const {
    if (const std::size_t offset = at - recent_.start; offset < recent_.size)
      return recent_.ids[offset];
    const THint span = SpanOf(at);
    return span.ids[at - span.start];
  }
  const_iterator begin() const;
  const_iterator end() const;

  void clear();
  void assign(const std::vector<TRowId>& rows);
  void insert(std::size_t before, TRowId row);
  void push_back(TRowId row) { insert(size_, row); }
  void erase(std::size_t at);
  // The position of the first `row`; size() when it is absent.
  std::size_t find(TRowId row) const;
  std::vector<TRowId> ToVector() const;

 private:
  struct THint {
    const TRowId* ids = nullptr;
    std::size_t start = 0, size = 0;
  };

  std::size_t SegmentOf(std::size_t at) const;
  // The segment holding `at`: one of the two read last, else found and remembered.
  THint SpanOf(std::size_t at) const;
  void Remember(std::size_t segment) const;
  void Split(std::size_t segment);
  void ForgetHints() const { recent_.size = previous_.size = 0; }

  std::vector<std::vector<TRowId>> segments_;
  std::vector<std::size_t> starts_; // each segment's first position
  std::size_t size_ = 0;
  mutable THint recent_, previous_; // the segments read last
};

class TRowList::const_iterator {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = TRowId;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = TRowId;

  const_iterator() = default;
  const_iterator(const TRowList* list, std::size_t at) : list_(list), at_(at) { Follow(); }

  TRowId operator*() const { return span_.ids[at_ - span_.start]; }
  TRowId operator[](difference_type n) const {
    const std::size_t at = at_ + static_cast<std::size_t>(n);
    return at - span_.start < span_.size ? span_.ids[at - span_.start] : (*list_)[at];
  }
  const_iterator& operator++() {
    ++at_;
    Follow();
    return *this;
  }
  const_iterator operator++(int) {
    const_iterator was = *this;
    ++*this;
    return was;
  }
  const_iterator& operator--() {
    --at_;
    Follow();
    return *this;
  }
  const_iterator operator--(int) {
    const_iterator was = *this;
    --*this;
    return was;
  }
  const_iterator& operator+=(difference_type n) {
    at_ += static_cast<std::size_t>(n);
    Follow();
    return *this;
  }
  const_iterator& operator-=(difference_type n) { return *this += -n; }
  friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
  friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
  friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
  friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
    return static_cast<difference_type>(a.at_) - static_cast<difference_type>(b.at_);
  }
  friend bool operator==(const const_iterator& a, const const_iterator& b) {
    return a.at_ == b.at_;
  }
  friend auto operator<=>(const const_iterator& a, const const_iterator& b) {
    return a.at_ <=> b.at_;
  }

 private:
  // The iterator carries the segment it stands in, so a walk reads ids as from a vector, and so
  // do the copies algorithms take by value. Like a vector's, it is spent by a change to the list.
  void Follow() {
    if (at_ - span_.start >= span_.size && at_ < list_->size_)
      span_ = list_->SpanOf(at_);
  }

  const TRowList* list_ = nullptr;
  std::size_t at_ = 0;
  THint span_;
};

inline TRowList::const_iterator TRowList::begin() const {
  return {this, 0};
}
inline TRowList::const_iterator TRowList::end() const {
  return {this, size_};
}
