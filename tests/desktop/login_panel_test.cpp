/*
 * Drives the login and registration panels with no server behind them: the tests click buttons,
 * find the outgoing commands in m_sent and hand the replies straight to OnLoginReply and
 * OnRegisterReply. Each test starts the main window and asks for the login before it touches a
 * panel. A refusal by the client shows on the status line or in m_messages and leaves m_sent
 * empty. The settings belong to the fixture and outlast a window, so a second StartMain brings
 * back what the first one saved.
 */
#include "desktop_fixture.h"

#include "desktop/widgets/popup_button.h"
#include "desktop/windows/accounts/login_dlg.h"
#include "desktop/windows/shell/qorsa_main_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>

namespace qorsa::desktop::test {
namespace {

TEST_F(DesktopTest, SavedNameAndPasswordComeBackAndAreStoredProtected) {
    CMainFrameDlg& main = StartMain();
    main.AskForLogin();
    CLoginDlg* login = main.LoginPanel();
    EXPECT_TRUE(login->NameEdit()->text().isEmpty());
    login->NameEdit()->setText(QStringLiteral("Ann"));
    login->PasswordEdit()->setText(QStringLiteral("s3cret"));
    login->SavePasswordBox()->setChecked(true);
    login->LoginButton()->click();
    EXPECT_EQ(m_sent, std::vector<std::string>{"LOGIN:Ann,s3cret"});
    // Both buttons stay off while the reply is outstanding, so the command can't be sent twice.
    // The denial below turns the login button on again.
    EXPECT_FALSE(login->LoginButton()->isEnabled());
    EXPECT_FALSE(login->RegisterButton()->isEnabled());
    const std::string stored = *m_settings.GetString("QORSA\\Login", "Password");
    EXPECT_EQ(stored.find("s3cret"), std::string::npos);

    // The part after the comma is what the user gets to read.
    login->OnLoginReply("DENIED,Wrong password");
    EXPECT_EQ(main.StatusText(), "Wrong password");
    EXPECT_TRUE(login->LoginButton()->isEnabled());

    // A second window on the same settings stands in for a restart of the program. The pointers
    // taken from the first window are not used after this.
    CMainFrameDlg& again = StartMain();
    again.AskForLogin();
    EXPECT_EQ(again.LoginPanel()->NameEdit()->text(), "Ann");
    EXPECT_EQ(again.LoginPanel()->PasswordEdit()->text(), "s3cret");
    EXPECT_TRUE(again.LoginPanel()->SavePasswordBox()->isChecked());
    EXPECT_EQ(again.LoginPanel()->PasswordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(again.LoginPanel()->NameEdit()->maxLength(), 20);
}

TEST_F(DesktopTest, RegistrationPanelSendsTheChosenRows) {
    CMainFrameDlg& main = StartMain();
    main.AskForLogin();
    CLoginDlg* login = main.LoginPanel();
    login->NameEdit()->setText(QStringLiteral("Ann"));
    login->PasswordEdit()->setText(QStringLiteral("pw"));
    login->RegisterButton()->click();
    CRegisterDlg* reg = login->RegisterPanel();
    ASSERT_TRUE(reg->isVisible());
    EXPECT_EQ(reg->CountryBox()->count(), 105);
    EXPECT_EQ(reg->UploadBox()->count(), 12);

    // Everything is still missing at this point and one thing is put right after each press, so
    // the texts also pin the order of the checks: confirmation, upload speed, download speed, then
    // characters.
    reg->RegisterNewDriverButton()->click();
    EXPECT_EQ(main.StatusText(), "Passwords do not match. Please re-type password");
    reg->ConfirmEdit()->setText(QStringLiteral("pw"));
    reg->RegisterNewDriverButton()->click();
    EXPECT_EQ(main.StatusText(), "Please select Internet Upload Speed");
    reg->UploadBox()->setCurrentIndex(8);
    reg->RegisterNewDriverButton()->click();
    EXPECT_EQ(main.StatusText(), "Please select Internet Download Speed");
    reg->DownloadBox()->setCurrentIndex(11);
    // A comma inside the name would split it into two fields of the command.
    reg->RealNameEdit()->setText(QStringLiteral("Ann, Lee"));
    reg->RegisterNewDriverButton()->click();
    EXPECT_EQ(m_messages, std::vector<std::string>{"Real Name contains invalid characters"});
    EXPECT_TRUE(reg->RegisterNewDriverButton()->isEnabled());
    EXPECT_TRUE(m_sent.empty());

    reg->RealNameEdit()->setText(QStringLiteral("Ann Lee"));
    reg->RegisterNewDriverButton()->click();
    // The e-mail was left empty, hence the two commas in a row, and no country was chosen, hence
    // -1. Upload row 8 gives 1024000 and download row 11 gives 8192000.
    EXPECT_EQ(m_sent, std::vector<std::string>{"REGISTER:Ann,pw,Ann Lee,,-1,1024000-8192000"});
    EXPECT_FALSE(reg->RegisterNewDriverButton()->isEnabled());

    // A reply other than "OK" is shown as it stands and frees the button for another try.
    login->OnRegisterReply("Name taken");
    EXPECT_EQ(main.StatusText(), "Name taken");
    EXPECT_TRUE(reg->RegisterNewDriverButton()->isEnabled());
    reg->RegisterNewDriverButton()->click();
    login->OnRegisterReply("OK");
    EXPECT_FALSE(reg->isVisible());
    EXPECT_TRUE(login->LoginButton()->isEnabled());
    EXPECT_FALSE(reg->RegisterNewDriverButton()->isEnabled());
    EXPECT_EQ(main.StatusText(), "User Created. You can now login to QORSA");
}

// Pictures of the panels for a person to look at; written to QORSA_SHOT_DIR when it is set.
TEST_F(DesktopTest, PanelsRenderAtTheirSizes) {
    // Unset, the variable reads as an empty string. The panels are then still drawn and measured,
    // and only the saving is left out.
    const QString dir = qEnvironmentVariable("QORSA_SHOT_DIR");
    CMainFrameDlg& main = StartMain();
    main.AskForLogin();
    main.LoginPanel()->RegisterButton()->click();
    const QImage before = main.grab().toImage();
    const QImage login = main.LoginPanel()->grab().toImage();
    const QImage reg = main.LoginPanel()->RegisterPanel()->grab().toImage();
    // Closes the registration panel again, so it doesn't cover the picture taken after login.
    main.LoginPanel()->RegisterButton()->click();
    LogIn();
    const QImage after = main.grab().toImage();
    main.StartPanel()->MenuButton()->Toggle();
    main.MenuPanel()->BrowserButton()->Toggle();
    // Brought above its sibling panels, so that none of them hides it in the picture.
    main.MenuPanel()->raise();
    const QImage menu = main.grab().toImage();
    EXPECT_EQ(login.deviceIndependentSize().toSize(), main.LoginPanel()->size());
    // A grab is measured in device pixels. At a scale of 2 the picture is 1500 by 1100, and
    // dividing by the scale gives back 750 by 550.
    EXPECT_EQ(after.deviceIndependentSize().toSize(), QSize(750, 550));
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        before.save(dir + "/main_before_login.png");
        login.save(dir + "/login_panel.png");
        reg.save(dir + "/register_panel.png");
        after.save(dir + "/main_after_login.png");
        menu.save(dir + "/main_menu_open.png");
    }
}

} // namespace
} // namespace qorsa::desktop::test
