#pragma once
// A tab bar whose pages are sets of controls on the window: a click on a tab shows that page's
// controls and hides the others. Closing requests sent to it are ignored.
#include <QTabBar>

#include <string_view>

class QTreeWidget;

namespace qorsa::desktop {

class CPageTabCtrl : public QTabBar {
    Q_OBJECT
public:
    explicit CPageTabCtrl(QWidget* parent);
    ~CPageTabCtrl() override;

    virtual void ShowPage(int index) = 0;

    // The face every tab control shares: Arial, 12 pixels high, normal weight.
    static QFont SharedFont();
};

// Appends one column per "Title,width;" entry; false when the text names no column at all.
bool SetupColumns(QTreeWidget& list, std::string_view layout);

} // namespace qorsa::desktop
