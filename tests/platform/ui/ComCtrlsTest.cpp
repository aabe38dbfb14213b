/*
 * Tests a page control holding three tab sheets on a form. It checks which sheet is active and
 * visible for each index, and how hiding a sheet's tab reaches the Qt tab widget. It also checks
 * that a sheet and its page control may be freed in either order. The fixture makes the form, the
 * control and the sheets captioned A, B and C for each test.
 */
#include "platform/ui/ComCtrls.h"

#include "platform/ui/Forms.h"
#include "platform/ui/UiTestSupport.h"

#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

class PageControlTest : public testing::Test {
 protected:
  // Every test in the suite needs the one shared application before any widget exists.
  static void SetUpTestSuite() { TestApplication(); }

  void SetUp() override {
    pages->SetParent(form);
    for (int i = 0; i < 3; ++i) {
      sheet[i] = new TTabSheet(form);
      sheet[i]->SetCaption(i == 0 ? "A" : i == 1 ? "B" : "C");
      sheet[i]->SetPageControl(pages);
    }
  }

  TComponent owner{nullptr};
  TForm* form = new TForm(&owner);
  TPageControl* pages = new TPageControl(form);
  TTabSheet* sheet[3] = {};
};

TEST_F(PageControlTest, SelectsPagesByIndexAndHidesTabs) {
  EXPECT_EQ(pages->ActivePage(), sheet[0]);
  const struct {
    int index;
    TTabSheet* active;
  } cases[] = {{2, sheet[2]}, {1, sheet[1]}, {3, nullptr}, {-1, nullptr}, {0, sheet[0]}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    pages->SetActivePageIndex(c.index);
    EXPECT_EQ(pages->ActivePage(), c.active);
    for (TTabSheet* page : sheet)
      EXPECT_EQ(page->Widget()->isVisibleTo(pages->Widget()), page == c.active);
  }
  sheet[1]->SetTabVisible(false);
  auto* tabs = static_cast<QTabWidget*>(pages->Widget());
  EXPECT_FALSE(tabs->isTabVisible(1));
  EXPECT_TRUE(tabs->isTabVisible(2));
  EXPECT_EQ(tabs->tabText(2), "C");
}

TEST_F(PageControlTest, EitherMayBeFreedFirst) {
  delete sheet[1];
  EXPECT_EQ(pages->PageCount(), 2);
  // With sheet 1 gone, the later sheet moves down from index 2 to 1.
  EXPECT_EQ(sheet[2]->PageIndex(), 1);
  delete pages; // the remaining sheets keep their widgets
  EXPECT_EQ(sheet[0]->PageControl(), nullptr);
  EXPECT_EQ(sheet[0]->Widget()->parent(), nullptr);
}

} // namespace
