// A long "Drivers Online" list kept up to date by USER lines through the client's dispatcher:
// which cells a line has measured and which rows it has drawn again.
#include "desktop_fixture.h"
#include "list_rows.h"
#include "paint_log.h"

#include "desktop/widgets/cell_image_delegate.h"
#include "desktop/widgets/popup_button.h"
#include "desktop/windows/accounts/drivers_dlg.h"
#include "support/lobby_recorders.h"

#include <QCoreApplication>
#include <QImage>
#include <QItemSelectionModel>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <cstdio>

namespace qorsa::desktop::test {
namespace {

// Enough rows that those near the end lie outside the viewport, which the first test asserts
// before relying on it.
constexpr int kDrivers = 200;
constexpr const char* kLongStatus = "Out for lunch at the track";

// Padded to three digits, so text order and number order agree: 7 gives "Driver007". With indexes
// below kDrivers the name takes nine characters and fits the buffer.
std::string Name(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "Driver%03d", i);
    return name;
}

// The status becomes the third comma-separated field, so it must hold no comma, and no semicolon
// either, since SetUp ends each line of the list with one. UserLine(1, "CHAT") starts
// "USER:Driver001,1234,CHAT,".
std::string UserLine(int i, const std::string& status) {
    return "USER:" + Name(i) + ",1234," + status + ",,,56000,512000,,,,44,N,MAIN,N,N,Y";
}

// Counts the cells the list measures.
class CountingDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The view calls this through a const method, hence the mutable counter; the size itself is
    // the standard one.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        ++measured;
        return QStyledItemDelegate::sizeHint(option, index);
    }
    mutable int measured = 0;
};

// Builds the drivers window by hand on a LobbyRig and feeds its dispatcher directly, so no server
// takes part and each test decides exactly which line arrives when.
class DriversListUpdatesTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        // Makes m_main and m_context, which the button and the drivers window below are built on.
        StartMain();
        m_rig.session.UserName() = "Ann";
        m_deps.session = &m_rig.session;
        m_deps.commands = [this] { return &m_rig.commands; };
        m_deps.pending = &m_pending;
        m_deps.privateChat = &m_privateChat;
        m_deps.appearance = &m_appearance;
        m_deps.fetcher = &m_fetcher;
        m_deps.partnerUrl = "http://partner";
        m_button = new CPopupButton(m_skin, m_main.get());
        m_drivers = new CDriversDlg(*m_context, m_button, m_deps);
        m_button->Attach(m_drivers, false, false);
        m_rig.windows.drivers = m_drivers;
        m_button->Toggle();
        ASSERT_TRUE(m_drivers->IsOpen());
        // The whole list goes out in one Dispatch: an opening USERS line, one USER line per driver
        // and the closing USERS_END.
        std::string list = "USERS:;";
        for (int i = 0; i < kDrivers; ++i) {
            list += UserLine(i, "CHAT") + ";";
        }
        m_rig.dispatcher.Dispatch(list + "USERS_END:;");
        QCoreApplication::processEvents();
        ASSERT_EQ(RowCount(List()), kDrivers);
        List()->setItemDelegate(&m_delegate);
        // The list lays its rows out late and draws them after that.
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::processEvents();
        }
        // Installed after the rounds above, so the first drawing of the list is not recorded as an
        // update.
        List()->viewport()->installEventFilter(&m_paints);
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the window may not
        // exist yet. It is deleted before the base class resets the context it was built on.
        if (m_drivers != nullptr) {
            List()->viewport()->removeEventFilter(&m_paints);
            delete m_drivers;
        }
        DesktopTest::TearDown();
    }

    QTreeView* List() const { return m_drivers->List(); }
    // A line, the event loop run after it, and what it had measured and painted.
    void Say(int driver, const std::string& status) {
        // Both records are cleared before the line is dispatched, so they cover this line and the
        // events it leads to, and nothing from earlier ones.
        m_delegate.measured = 0;
        m_paints.painted.clear();
        m_rig.dispatcher.Dispatch(UserLine(driver, status));
        QCoreApplication::processEvents();
    }
    // Any overlap counts, so a repaint of a larger area that takes in `rect` is a hit as well.
    bool Painted(const QRect& rect) const {
        for (const QRect& r : m_paints.painted) {
            if (r.intersects(rect)) {
                return true;
            }
        }
        return false;
    }
    // The width the current delegate asks for in the driver's status cell, column 1, whatever the
    // column's width is now.
    int StatusNeed(int driver) const {
        return List()->sizeHintForIndex(m_drivers->RowOf(Name(driver)).siblingAtColumn(1)).width();
    }

    lobby::testing::LobbyRig m_rig;
    accounts::PendingPrivateLines m_pending;
    // Built from m_rig.session and m_pending, so it has to stay declared after both.
    accounts::PrivateChat m_privateChat{m_rig.session, m_pending};
    chat::ChatAppearance m_appearance;
    DriverWindowDeps m_deps;
    CPopupButton* m_button = nullptr;
    CDriversDlg* m_drivers = nullptr;
    CountingDelegate m_delegate;
    PaintLog m_paints;
};

TEST_F(DriversListUpdatesTest, ARowOutOfSightIsNeitherMeasuredNorDrawnUntilItIsShown) {
    // Driver190, ten rows from the end.
    const int hidden = kDrivers - 10;
    ASSERT_FALSE(
        List()->viewport()->rect().intersects(List()->visualRect(m_drivers->RowOf(Name(hidden)))));
    const int before = List()->columnWidth(1);
    Say(hidden, kLongStatus);
    // The model has the new text at once; only the measuring and drawing are put off.
    EXPECT_EQ(CellText(m_drivers->RowOf(Name(hidden)), 1), kLongStatus);
    EXPECT_EQ(m_delegate.measured, 0);
    EXPECT_TRUE(m_paints.painted.empty());
    EXPECT_EQ(List()->columnWidth(1), before);

    // Scrolled into sight, its status column is as wide as the new status needs.
    List()->scrollTo(m_drivers->RowOf(Name(hidden)));
    QCoreApplication::processEvents();
    EXPECT_GE(List()->columnWidth(1), StatusNeed(hidden));
    EXPECT_GT(List()->columnWidth(1), before);
}

TEST_F(DriversListUpdatesTest, ARowOnScreenIsDrawnAgainWithItsColumnWidened) {
    const int shown = 1;
    const QRect row = List()->visualRect(m_drivers->RowOf(Name(shown)));
    ASSERT_TRUE(List()->viewport()->rect().intersects(row));
    const int before = List()->columnWidth(1);
    Say(shown, kLongStatus);
    EXPECT_TRUE(Painted(row));
    EXPECT_GT(List()->columnWidth(1), before);
    EXPECT_GE(List()->columnWidth(1), StatusNeed(shown));
    // Its changed cells are measured, not every row of their columns.
    EXPECT_GT(m_delegate.measured, 0);
    EXPECT_LT(m_delegate.measured, kDrivers);

    // A shorter status is drawn too; the width stays as it is.
    const int wide = List()->columnWidth(1);
    Say(shown, "CHAT");
    EXPECT_TRUE(Painted(row));
    EXPECT_EQ(CellText(m_drivers->RowOf(Name(shown)), 1), "CHAT");
    EXPECT_EQ(List()->columnWidth(1), wide);
}

// Driver001 alone has the long status. Once it is gone the remaining 199 rows all say CHAT, so the
// column has to come out narrower than before.
TEST_F(DriversListUpdatesTest, ADriverWhoLeavesLetsTheColumnsFitTheRestAgain) {
    Say(1, kLongStatus);
    const int wide = List()->columnWidth(1);
    m_rig.dispatcher.Dispatch("LOGOUT:" + Name(1));
    QCoreApplication::processEvents();
    ASSERT_EQ(RowCount(List()), kDrivers - 1);
    EXPECT_LT(List()->columnWidth(1), wide);
}

TEST_F(DriversListUpdatesTest, CellsDrawnFromTheirImagesLookAsTheStandardDrawing) {
    Say(1, kLongStatus);
    // The selection and the current row are set before the first picture, so every drawing
    // compared below shares them.
    List()->selectionModel()->select(m_drivers->RowOf(Name(2)),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    List()->setCurrentIndex(m_drivers->RowOf(Name(3)));
    // The view does not own its delegates. These two end with the test while the list lives until
    // TearDown, which is why m_delegate is put back on the last line.
    QStyledItemDelegate standard;
    CCellImageDelegate images;
    // grab() draws the viewport there and then, so the picture comes from the delegate just
    // installed without running the event loop.
    const auto drawn = [this](QAbstractItemDelegate* delegate) {
        List()->setItemDelegate(delegate);
        return List()->viewport()->grab().toImage();
    };
    const QImage expected = drawn(&standard);
    // Once as the images are made, once from them.
    EXPECT_EQ(drawn(&images), expected);
    EXPECT_EQ(drawn(&images), expected);
    // A row drawn again after a change shows the change.
    Say(1, "CHAT");
    const QImage changed = drawn(&standard);
    // Shows that the change is visible in the standard drawing; without it, the next check could
    // pass on images still holding the old status.
    EXPECT_NE(changed, expected);
    EXPECT_EQ(drawn(&images), changed);
    List()->setItemDelegate(&m_delegate);
}

} // namespace
} // namespace qorsa::desktop::test
