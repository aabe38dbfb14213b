/*
 * Times three tree steps on a client data set that stores each node as a row with ID and ParentID,
 * indexed by ParentID then ID, and the same steps on a vector of child lists. Because a node's
 * parent is (n - 1) / 4, the rows of one parent sit together in that index. Both sides visit one
 * shared, fixed list of nodes, and every run is registered at 10,000 and 100,000 nodes.
 */
#include "dataset/JDBClient.h"
#include "fields/JDB2Tree.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

// A tree held flat in a client data set ordered by "ParentID;ID", each node with up to four
// children, beside the same tree as a vector of child lists. Inserting a child, expanding a node
// (its first child located, its children walked) and collapsing it (the node located again) must
// cost about the same at 10,000 and 100,000 nodes: a step that grows with the tree would show as
// a ratio growing with it.
namespace {

constexpr int kFanOut = 4;

// Root 0 has no parent (-1). Otherwise, for example, nodes 5 through 8 all map to 1: (5 - 1) / 4 =
// 1 and (8 - 1) / 4 = 1.
int ParentOf(int node) {
  return node == 0 ? -1 : (node - 1) / kFanOut;
}

// Builds a 38-character braced text with eight upper-case, zero-padded hex digits. It fits the
// 38-character ID columns and the 40-byte buffer with its terminator. Node 255 gives
// {000000FF-0000-4000-8000-000000000000}, and the fixed width makes character-by-character order
// follow node order.
AnsiString IdText(int node) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-0000-4000-8000-000000000000}", node);
  return AnsiString(text);
}

// The root's row never has its ParentID set, so its key part is Null rather than a text.
Variant ParentValue(int node) {
  return ParentOf(node) < 0 ? Variant::Null() : Variant(IdText(ParentOf(node)));
}

struct TFlatTree {
  explicit TFlatTree(int nodes) {
    data->FieldDefs().Add("ID", ftString, 38);
    data->FieldDefs().Add("ParentID", ftString, 38);
    data->FieldDefs().Add("Name", ftString, 20);
    data->CreateDataSet();
    for (int node = 0; node < nodes; ++node) {
      data->Append();
      data->FieldByName("ID").SetAsString(IdText(node));
      if (ParentOf(node) >= 0)
        data->FieldByName("ParentID").SetAsString(IdText(ParentOf(node)));
      data->FieldByName("Name").SetAsString("węzeł");
      data->Post();
    }
    data->MergeChangeLog();
    data->SetIndexFieldNames("ParentID;ID");
    TDBTreeController& tree = *data->TreeController();
    tree.SetIDField("ID");
    tree.SetParentIDField("ParentID");
    tree.SetID_is_AutoUniqueString(true);
    tree.SetActive(true);
  }

  // Collapsing a node brings the cursor back to it; its parent is known to the view.
  bool LocateNode(int node) {
    // The key parts follow the index order: the parent first, then the node's own ID.
    return data->Locate("ParentID;ID", Variant::Array({ParentValue(node), Variant(IdText(node))}),
                        {});
  }

  std::unique_ptr<TJClientDataSet> data = std::make_unique<TJClientDataSet>(nullptr);
};

struct TListTree {
  explicit TListTree(int nodes) : children(static_cast<std::size_t>(nodes)) {
    for (int node = 1; node < nodes; ++node)
      children[static_cast<std::size_t>(ParentOf(node))].push_back(node);
  }
  std::vector<std::vector<int>> children;
};

// The nodes the steps visit, the same in both runs.
std::vector<int> Visits(int nodes) {
  // Uses a fixed seed of 5 and 4096 draws, cycled in step order, so flat and list runs visit the
  // same nodes. The draws only name nodes that exist at construction.
  std::mt19937 random(5);
  std::vector<int> visits(4096);
  for (int& node : visits)
    node = std::uniform_int_distribution<int>(0, nodes - 1)(random);
  return visits;
}

// Each iteration adds a row. The fixed 20,000 iterations therefore give both sizes the same
// growth, while the visited nodes stay in the original range.
void TreeInsertChild(benchmark::State& state) {
  const auto nodes = static_cast<int>(state.range(0));
  TFlatTree tree(nodes);
  const std::vector<int> visits = Visits(nodes);
  std::size_t step = 0;
  for (auto _ : state) {
    if (!tree.LocateNode(visits[step++ % visits.size()]))
      state.SkipWithError("node not found");
    tree.data->TreeController()->InsertChild(nullptr);
  }
}

void TreeInsertChild_Baseline(benchmark::State& state) {
  const auto nodes = static_cast<int>(state.range(0));
  TListTree tree(nodes);
  const std::vector<int> visits = Visits(nodes);
  std::size_t step = 0;
  for (auto _ : state) {
    const int node = visits[step++ % visits.size()];
    // The new node's number is the list count before emplace_back adds its empty child list.
    tree.children[static_cast<std::size_t>(node)].push_back(static_cast<int>(tree.children.size()));
    tree.children.emplace_back();
  }
}

void TreeExpand(benchmark::State& state) {
  const auto nodes = static_cast<int>(state.range(0));
  TFlatTree tree(nodes);
  const std::vector<int> visits = Visits(nodes);
  std::size_t step = 0, walked = 0;
  TJClientDataSet& data = *tree.data;
  for (auto _ : state) {
    const AnsiString id = IdText(visits[step++ % visits.size()]);
    // The first row with this ParentID is the node's first child. With 10,000 nodes, node 2499 has
    // children 9997 to 9999 and node 2500 has none, so about three quarters of the visits are
    // leaves.
    if (!data.Locate("ParentID", Variant(id), {}))
      continue; // a leaf
    // Children are contiguous in the index, so the walk stops at the first row with another parent
    // or at the end. Summing name lengths keeps the reads from being dropped.
    for (; !data.Eof() && data.FieldByName("ParentID").AsString() == id; data.Next())
      walked += data.FieldByName("Name").AsString().size();
  }
  benchmark::DoNotOptimize(walked);
}

void TreeExpand_Baseline(benchmark::State& state) {
  const auto nodes = static_cast<int>(state.range(0));
  const TListTree tree(nodes);
  const std::vector<int> visits = Visits(nodes);
  std::size_t step = 0, walked = 0;
  for (auto _ : state) {
    const int node = visits[step++ % visits.size()];
    // The ID text is built here too, so both sides pay for formatting it.
    const AnsiString id = IdText(node);
    for (const int child : tree.children[static_cast<std::size_t>(node)])
      walked += static_cast<std::size_t>(child) + id.size();
  }
  benchmark::DoNotOptimize(walked);
}

void TreeCollapse(benchmark::State& state) {
  const auto nodes = static_cast<int>(state.range(0));
  TFlatTree tree(nodes);
  const std::vector<int> visits = Visits(nodes);
  std::size_t step = 0;
  for (auto _ : state)
    if (!tree.LocateNode(visits[step++ % visits.size()]))
      state.SkipWithError("node not found");
}

void TreeCollapse_Baseline(benchmark::State& state) {
  const auto nodes = static_cast<int>(state.range(0));
  const TListTree tree(nodes);
  const std::vector<int> visits = Visits(nodes);
  std::size_t step = 0;
  for (auto _ : state) {
    const int node = visits[step++ % visits.size()];
    const AnsiString id = IdText(node);
    // The root has no sibling list; every other node searches at most four siblings.
    if (node > 0) {
      const auto& siblings = tree.children[static_cast<std::size_t>(ParentOf(node))];
      benchmark::DoNotOptimize(std::find(siblings.begin(), siblings.end(), node));
    }
    benchmark::DoNotOptimize(id);
  }
}

} // namespace

BENCHMARK(TreeInsertChild)->Arg(10'000)->Arg(100'000)->Iterations(20'000);
BENCHMARK(TreeInsertChild_Baseline)->Arg(10'000)->Arg(100'000)->Iterations(20'000);
BENCHMARK(TreeExpand)->Arg(10'000)->Arg(100'000);
BENCHMARK(TreeExpand_Baseline)->Arg(10'000)->Arg(100'000);
BENCHMARK(TreeCollapse)->Arg(10'000)->Arg(100'000);
BENCHMARK(TreeCollapse_Baseline)->Arg(10'000)->Arg(100'000);
