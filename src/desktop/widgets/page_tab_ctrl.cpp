/*
 * Gives tab bars a shared font and calls ShowPage whenever the current tab changes, leaving the
 * page switching to subclasses; a separate helper adds columns to a tree list from a layout text.
 */
#include "desktop/widgets/page_tab_ctrl.h"

#include "core/app/column_layout.h"
#include "desktop/platform/windows1252.h"

#include <QTreeWidget>

namespace qorsa::desktop {

CPageTabCtrl::CPageTabCtrl(QWidget* parent) : QTabBar(parent) {
    setFont(SharedFont());
    setTabsClosable(false);
    connect(this, &QTabBar::currentChanged, this, [this](int index) { ShowPage(index); });
}

CPageTabCtrl::~CPageTabCtrl() = default;

QFont CPageTabCtrl::SharedFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    font.setStyleHint(QFont::SansSerif, QFont::PreferQuality);
    return font;
}

bool SetupColumns(QTreeWidget& list, std::string_view layout) {
    const std::vector<app::ColumnLayout> columns = app::ParseColumnLayout(layout);
    // An empty layout adds nothing and still succeeds; a non-empty one that yields no column
    // fails.
    if (columns.empty()) {
        return layout.empty();
    }
    // A new QTreeWidget has one column headed "1", which is overwritten. Two entries thus become
    // columns 0 and 1 there, but 3 and 4 on a list that already has three.
    const int first = list.columnCount() == 1 && list.headerItem()->text(0) == QLatin1String("1")
                          ? 0
                          : list.columnCount();
    list.setColumnCount(first + static_cast<int>(columns.size()));
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const int c = first + static_cast<int>(i);
        list.headerItem()->setText(c, FromWire(columns[i].title));
        list.setColumnWidth(c, columns[i].width);
    }
    return true;
}

} // namespace qorsa::desktop
