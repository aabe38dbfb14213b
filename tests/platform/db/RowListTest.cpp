#include "platform/db/RowList.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <vector>

namespace {

// Every read form must agree with the model: by position (in order, backwards and at random, so
// both the read-last segment and a seek answer), by iterator walking either way or jumping (and
// reading at an offset outside the segment it stands in), and as a copy.
void ExpectSame(const TRowList& list, const std::vector<TRowId>& model, std::mt19937& random) {
  ASSERT_EQ(list.size(), model.size());
  ASSERT_EQ(list.empty(), model.empty());
  ASSERT_EQ(list.ToVector(), model);
  ASSERT_TRUE(std::equal(list.begin(), list.end(), model.begin(), model.end()));
  ASSERT_TRUE(std::equal(std::make_reverse_iterator(list.end()),
                         std::make_reverse_iterator(list.begin()), model.rbegin(), model.rend()));
  for (std::size_t at = model.size(); at-- > 0;)
    ASSERT_EQ(list[at], model[at]) << at;
  for (int probe = 0; probe < 50 && !model.empty(); ++probe) {
    const std::size_t at = random() % model.size();
    ASSERT_EQ(list[at], model[at]) << at;
    const auto it = list.begin() + static_cast<std::ptrdiff_t>(at);
    ASSERT_EQ(*it, model[at]) << at;
    ASSERT_EQ(it[-static_cast<std::ptrdiff_t>(at / 2)], model[at - at / 2]) << at;
    ASSERT_EQ(*(it - static_cast<std::ptrdiff_t>(at)), model[0]) << at;
  }
}

// Inserts and erases at the front, the back and anywhere, through segment splits and segments
// emptied and dropped, with the reads of every kind in between.
TEST(RowListTest, FollowsAVectorThroughInsertsAndErases) {
  std::mt19937 random(7);
  TRowList list;
  std::vector<TRowId> model;
  TRowId next = 0;
  ExpectSame(list, model, random);
  EXPECT_EQ(list.find(3), 0u);
  for (int round = 0; round < 3; ++round) {
    // Grow to several segments, then shrink to a few rows, each round by another pattern.
    for (int step = 0; step < 9000; ++step) {
      const std::size_t at = round == 0   ? model.size()
                             : round == 1 ? 0
                                          : random() % (model.size() + 1);
      list.insert(at, next);
      model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), next++);
      if (step % 1500 == 0)
        ExpectSame(list, model, random);
    }
    ExpectSame(list, model, random);
    while (model.size() > 3) {
      const std::size_t at = round == 0 ? 0 : random() % model.size();
      list.erase(at);
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
      if (model.size() % 1000 == 0)
        ExpectSame(list, model, random);
    }
    ExpectSame(list, model, random);
  }
  for (const TRowId row : {model[0], model[2], TRowId{999'999}})
    EXPECT_EQ(list.find(row),
              static_cast<std::size_t>(std::find(model.begin(), model.end(), row) - model.begin()));
}

TEST(RowListTest, AssignsMovesAndSearches) {
  std::mt19937 random(11);
  std::vector<TRowId> model(5000);
  for (std::size_t i = 0; i < model.size(); ++i)
    model[i] = static_cast<TRowId>(2 * i);
  TRowList list;
  list.push_back(1);
  list.assign(model);
  ExpectSame(list, model, random);
  // The iterators serve the standard binary searches.
  EXPECT_EQ(std::lower_bound(list.begin(), list.end(), TRowId{4001}) - list.begin(), 2001);
  EXPECT_EQ(list.find(4000), 2000u);
  list.insert(2001, 4001);
  model.insert(model.begin() + 2001, 4001);
  TRowList moved(std::move(list));
  ExpectSame(moved, model, random);
  ExpectSame(list, {}, random);
  list = std::move(moved);
  ExpectSame(list, model, random);
  list.clear();
  ExpectSame(list, {}, random);
}

} // namespace
