// The statistics chart read back from a grab, and the drivers and profile windows rendered
// without a server.
#include "desktop_fixture.h"
#include "list_rows.h"

#include "core/accounts/driver_charts.h"
#include "desktop/widgets/driver_icons.h"
#include "desktop/widgets/pie_chart.h"
#include "desktop/widgets/popup_button.h"
#include "desktop/widgets/qorsa_rich_edit.h"
#include "desktop/windows/accounts/driver_profile_dlg.h"
#include "desktop/windows/accounts/drivers_dlg.h"
#include "support/lobby_recorders.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

namespace qorsa::desktop::test {
namespace {

using accounts::StatButton;

// Colours as they land in a 32-bit grab.
QRgb Rgb(accounts::ColourRef c) {
    // rgb() gives an opaque colour, which matches what pixel() returns for an image without alpha.
    return FromColourRef(c).rgb();
}

class PieChartTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed size, large enough for title and circle. At works out its points from the same
        // size, so both always agree.
        m_chart.resize(200, 230);
        m_chart.show();
    }

    // Converts to a format without alpha, so that pixels can be compared with Rgb as whole values.
    QImage Grab() { return m_chart.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // A point at `fraction` of the radius on the angle (degrees from the top, clockwise).
    QPoint At(double degrees, double fraction) const {
        // Uses the chart's own layout, with the height of its title font, so the points stay on
        // the drawn circle if the layout changes.
        const auto layout = m_chart.Model().Layout(m_chart.width(), m_chart.height(),
                                                   QFontMetrics(CPieChart::TitleFont()).height());
        const auto p = accounts::PointAt(layout.centre, layout.radius * fraction, degrees);
        return QPoint(static_cast<int>(p.x), static_cast<int>(p.y));
    }

    // The application must exist before the chart is built, also when this test runs alone.
    QApplication& m_app = App();
    // Members are built in the order of their declaration, so this one has to stay below m_app.
    CPieChart m_chart;
};

TEST_F(PieChartTest, ASliceOf0Or360DegreesLeavesTheBackground) {
    // The user's 0 laps against 1000: 0 and 360 degrees.
    m_chart.SetChart(accounts::StatChart(StatButton::TotalLaps,
                                         lobby::CareerRecord::Parse("Ann,p,0,0,0,0"),
                                         lobby::CareerRecord::Parse("Bob,p,1000,0,0,0")));
    const QImage image = Grab();
    for (const double angle : {45.0, 135.0, 225.0, 315.0}) {
        EXPECT_EQ(image.pixel(At(angle, 0.85)), Rgb(accounts::kPieBackground)) << angle;
    }
    // Outside the circle: the button face.
    EXPECT_EQ(image.pixel(2, image.height() - 2), m_chart.palette().color(QPalette::Button).rgb());
}

TEST_F(PieChartTest, SlicesAreFilledAndTurnAQuarterAfterA90PixelDrag) {
    // Total Wins 1 against 3: the user's 90 degrees from the top, the driver's 270.
    m_chart.SetChart(accounts::StatChart(StatButton::TotalWins,
                                         lobby::CareerRecord::Parse("Ann,p,0,0,0,1"),
                                         lobby::CareerRecord::Parse("Bob,p,0,0,0,3")));
    const QRgb mine = Rgb(0x80FFFF);
    const QRgb theirs = Rgb(0xFF8080);
    QImage image = Grab();
    EXPECT_EQ(image.pixel(At(20, 0.85)), mine);
    EXPECT_EQ(image.pixel(At(70, 0.85)), mine);
    EXPECT_EQ(image.pixel(At(110, 0.85)), theirs);
    EXPECT_EQ(image.pixel(At(200, 0.85)), theirs);
    EXPECT_EQ(image.pixel(At(340, 0.85)), theirs);

    // Dragging 90 pixels to the right with the left button held.
    const QPoint start(40, 150);
    QTest::mousePress(&m_chart, Qt::LeftButton, {}, start);
    for (int dx = 10; dx <= 90; dx += 10) {
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(dx, 3)),
                         m_chart.mapToGlobal(QPointF(start + QPoint(dx, 3))), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&m_chart, &move);
    }
    QTest::mouseRelease(&m_chart, Qt::LeftButton, {}, start + QPoint(90, 3));
    EXPECT_EQ(m_chart.Model().StartAngle(), 90);
    image = Grab();
    EXPECT_EQ(image.pixel(At(20, 0.85)), theirs);
    EXPECT_EQ(image.pixel(At(110, 0.85)), mine);
    EXPECT_EQ(image.pixel(At(160, 0.85)), mine);
    EXPECT_EQ(image.pixel(At(200, 0.85)), theirs);

    // Movement without the button held turns nothing.
    QMouseEvent move(QEvent::MouseMove, QPointF(100, 100), m_chart.mapToGlobal(QPointF(100, 100)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&m_chart, &move);
    EXPECT_EQ(m_chart.Model().StartAngle(), 90);
}

TEST_F(PieChartTest, BothZeroShowsAnEmptyRingNotAFullDisc) {
    m_chart.SetChart(accounts::StatChart(StatButton::TotalRaces,
                                         lobby::CareerRecord::Parse("Ann,p,0,0,0,0"),
                                         lobby::CareerRecord::Parse("Bob,p,0,0,0,0")));
    const QImage image = Grab();
    const QRgb face = m_chart.palette().color(QPalette::Button).rgb();
    for (const double angle : {30.0, 150.0, 270.0}) {
        // Inside, the button face: no share of either driver is drawn.
        EXPECT_EQ(image.pixel(At(angle, 0.85)), face) << angle;
    }
    // Its rim, in the chart's blue (smoothed), shows where the chart is: left and right.
    int rim = 0;
    for (int x = 0; x < image.width(); ++x) {
        const QRgb c = image.pixel(x, At(90, 0).y());
        rim += qBlue(c) - qRed(c) > 60 ? 1 : 0;
    }
    EXPECT_GE(rim, 2);
}

// A drivers window and a profile with charts, fed by hand, rendered to PNG files when
// QORSA_SHOT_DIR names a folder.
class DriverWindowsRenderTest : public DesktopTest {};

TEST_F(DriverWindowsRenderTest, DriversAndProfileRender) {
    StartMain();
    lobby::testing::LobbyRig rig;
    rig.session.UserName() = "Ann";
    for (const char* line : {"Ann,1,CHAT,,,56000,512000,,Ann Lee,ann@x.org,97,N,MAIN,Y,N,Y",
                             "Bob,2,RACEROOM,,Sunday Cup,1,1,,,,1,N,MAIN,Y,Y,Y,Y,Y,Y,Y,Y,Y,Y,Y",
                             "Cid,3,Out for lunch,,,1,1,,,,1,Y,MAIN,N,N,N,N,N,Y",
                             "Dan,4,HOTLAP,RACING,Oval,1,1,,,,1,N,X"}) {
        rig.session.Directory().InsertDriver(lobby::DriverEntry::Parse(line));
    }
    accounts::PendingPrivateLines pending;
    accounts::PrivateChat privateChat(rig.session, pending);
    chat::ChatAppearance appearance;
    DriverWindowDeps deps;
    deps.session = &rig.session;
    deps.commands = [&rig] { return &rig.commands; };
    deps.pending = &pending;
    deps.privateChat = &privateChat;
    deps.appearance = &appearance;
    deps.fetcher = &m_fetcher;
    deps.partnerUrl = "http://partner";
    auto* button = new CPopupButton(m_skin, m_main.get());
    auto* drivers = new CDriversDlg(*m_context, button, deps);
    button->Attach(drivers, false, false);
    button->Toggle();
    ASSERT_TRUE(drivers->IsOpen());
    EXPECT_EQ(RowCount(drivers->List()), 4);
    // Cid is dimmed: grey text.
    EXPECT_EQ(CellColour(drivers->RowOf("Cid"), 0), QColor(140, 140, 140));
    EXPECT_EQ(CellColour(drivers->RowOf("Bob"), 0), QColor(Qt::black));

    drivers->List()->setCurrentIndex(drivers->RowOf("Bob"));
    drivers->OptionsButton()->click();
    CDriverProfileDlg* profile = drivers->Profile();
    ASSERT_TRUE(profile->IsOpen());
    EXPECT_EQ(rig.sender.sent,
              (std::vector<std::string>{"REQUEST_CAREER:Ann,Ann", "REQUEST_CAREER:Ann,Bob"}));
    profile->ShowCareer(
        lobby::CareerRecord::Parse("Ann,me,400,40,10,12,Monza:81.5:1,Imola:90.25:1,Spa:120:1"));
    profile->ShowCareer(lobby::CareerRecord::Parse(
        "Bob,Quick in the wet,1000,20,2,3,Monza:80.75:1,Spa:121:1,Aida:60:1"));
    EXPECT_EQ(profile->PageTexts(), (QStringList{"Profile", "Chat", "Lap Records"}));
    profile->StatButton(StatButton::TotalRaces)->click();
    EXPECT_EQ(profile->Chart()->Model().Title(), "Total Races");
    // The lap records list with its coloured "+/-" cells and totals.
    QTreeWidget* laps = profile->LapList();
    ASSERT_EQ(laps->topLevelItemCount(), 4);
    EXPECT_EQ(laps->topLevelItem(0)->text(0), "Imola");
    EXPECT_EQ(laps->topLevelItem(0)->foreground(3).color(), QColor(255, 0, 0));
    EXPECT_EQ(laps->topLevelItem(1)->text(3), "0.750");
    EXPECT_EQ(laps->topLevelItem(1)->foreground(3).color(), QColor(255, 0, 0));
    EXPECT_EQ(laps->topLevelItem(2)->foreground(3).color(), QColor(0, 255, 0));
    EXPECT_EQ(profile->TotalLabel(1)->text(), "291.750");
    EXPECT_EQ(profile->TotalLabel(2)->text(), "261.750");

    // Bob's line is drawn in his pane at once, since his profile is on screen.
    privateChat.PrivateLine(
        "DRIVER_CHAT", "Ann,1,240,255,Verdana,Bob,2,200,16711680,Arial,MAIN:see www.example.org");
    ASSERT_NE(profile->PaneFor("Bob"), nullptr);
    EXPECT_EQ(profile->PaneFor("Bob")->toPlainText(), "Bob: see www.example.org");
    EXPECT_TRUE(pending.Empty());

    const QByteArray dir = qgetenv("QORSA_SHOT_DIR");
    if (!dir.isEmpty()) {
        drivers->grab().save(QString::fromLocal8Bit(dir) + "/drivers.png");
        profile->grab().save(QString::fromLocal8Bit(dir) + "/profile_chart.png");
        profile->SelectPage(QStringLiteral("Chat"));
        profile->grab().save(QString::fromLocal8Bit(dir) + "/profile_chat.png");
        profile->SelectPage(QStringLiteral("Lap Records"));
        profile->grab().save(QString::fromLocal8Bit(dir) + "/profile_laps.png");
        rig.session.SelectedDriver() = "Ann";
        profile->ShowCareer(lobby::CareerRecord::Parse("Ann,me,400,40,10,12"));
        profile->grab().save(QString::fromLocal8Bit(dir) + "/profile_own.png");
    }
    delete profile;
    delete drivers;
}

} // namespace
} // namespace qorsa::desktop::test
