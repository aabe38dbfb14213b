#pragma once

#include <cstddef>
#include <string_view>

// A cursor that reads a date or time text strictly, piece by piece.
class TTextScanner {
 public:
  explicit TTextScanner(std::string_view text) : text_(text) {}

  bool AtEnd() const { return at_ == text_.size(); }

  bool Skip(char c) {
    if (AtEnd() || text_[at_] != c)
      return false;
    ++at_;
    return true;
  }

  bool SkipBlanks() {
    const std::size_t start = at_;
    while (Skip(' ')) {
    }
    return at_ > start;
  }

  // Reads every digit in a row; answers their count, or 0 (reading nothing) when the count is
  // not between least and most.
  std::size_t Number(std::size_t least, std::size_t most, int& value) {
    std::size_t count = 0;
    int number = 0;
    for (; count <= most && at_ + count < text_.size(); ++count) {
      const char c = text_[at_ + count];
      if (c < '0' || c > '9')
        break;
      number = number * 10 + (c - '0');
    }
    if (count < least || count > most)
      return 0;
    at_ += count;
    value = number;
    return count;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};
