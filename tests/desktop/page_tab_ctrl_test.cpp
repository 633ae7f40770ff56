/*
 * Checks that a tab change reaches the ShowPage override and leaves one page visible, and that
 * SetupColumns builds a list's columns from a text.
 */
#include "desktop_fixture.h"

#include "desktop/widgets/page_tab_ctrl.h"

#include <QLabel>
#include <QTreeWidget>

namespace qorsa::desktop::test {
namespace {

class TwoPages : public CPageTabCtrl {
public:
    TwoPages(QWidget* parent, QWidget* a, QWidget* b) : CPageTabCtrl(parent), m_pages{a, b} {}
    void ShowPage(int index) override {
        for (int i = 0; i < 2; ++i) {
            m_pages[i]->setVisible(i == index);
        }
    }

private:
    QWidget* m_pages[2];
};

TEST(PageTabCtrlTest, ClickedTabShowsItsPageOnly) {
    App();
    QWidget window;
    auto* a = new QLabel(QStringLiteral("a"), &window);
    auto* b = new QLabel(QStringLiteral("b"), &window);
    // Declared after the window, so it is destroyed first and leaves its parent before the window
    // deletes its children.
    TwoPages tabs(&window, a, b);
    tabs.addTab(QStringLiteral("One"));
    tabs.addTab(QStringLiteral("Two"));
    // A child reports isVisible() only once its window is shown, so the checks for true need this.
    window.show();
    tabs.setCurrentIndex(1);
    EXPECT_FALSE(a->isVisible());
    EXPECT_TRUE(b->isVisible());
    tabs.setCurrentIndex(0);
    EXPECT_TRUE(a->isVisible());
    EXPECT_FALSE(b->isVisible());
    EXPECT_EQ(tabs.font().pixelSize(), 12);
}

TEST(PageTabCtrlTest, ColumnsFromTheirLayoutText) {
    App();
    QTreeWidget list;
    // Semicolons part the columns, a comma the title from the width: "Game,60" becomes column 1,
    // 60 wide.
    ASSERT_TRUE(SetupColumns(list, "Room,75;Game,60;Track,75;Status,75;Ping,40"));
    ASSERT_EQ(list.columnCount(), 5);
    EXPECT_EQ(list.headerItem()->text(1), "Game");
    EXPECT_EQ(list.columnWidth(1), 60);
    EXPECT_EQ(list.columnWidth(4), 40);
    EXPECT_FALSE(SetupColumns(list, "broken"));
}

} // namespace
} // namespace qorsa::desktop::test
