/*
 * Two panels work through one LoginController. The login panel owns it and is its view; the
 * registration panel only gathers fields and passes its button press to the login panel. A press
 * copies the edits into a plain struct for the controller, and the private overrides let the
 * controller enable buttons, toggle the registration panel or clear the password. Lobby replies
 * also enter through the login panel and go straight to the controller. Both panels place and
 * register their controls before the base OnInitDialog runs, and connect signals after it.
 */
#include "desktop/windows/accounts/login_dlg.h"

#include "core/accounts/country_table.h"
#include "core/accounts/speed_table.h"
#include "desktop/platform/windows1252.h"
#include "desktop/widgets/accessible.h"
#include "desktop/widgets/dialog_units.h"
#include "desktop/widgets/popup_button.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace qorsa::desktop {
namespace {

QLabel* MakeLabel(const char* text, QWidget* parent) {
    return new QLabel(QString::fromLatin1(text), parent);
}

// The panel's face between its title row and its status row; part of the window's shape, so
// the gaps between the controls are not cut away.
QWidget* MakeBody(QWidget* parent) {
    auto* body = new QFrame(parent);
    body->setObjectName(QStringLiteral("panelBody"));
    body->setFrameShape(QFrame::StyledPanel);
    body->setAutoFillBackground(true);
    return body;
}

// Leaves DluY(14) free at the top and the same at the bottom. If that is 23 pixels, a window 200
// high gets a body from y 23 that is 154 high.
void PlaceBody(QWidget* body, QSize size) {
    body->setGeometry(0, DluY(14), size.width(), size.height() - 2 * DluY(14));
    // The body is filled and spans the area of the other controls, so it has to lie below its
    // siblings or it would cover them.
    body->lower();
}

} // namespace

// Only creates the widgets; filling, limits and signals wait for OnInitDialog. CLoginDlg passes
// itself here while it is still being constructed, so this constructor may store the reference but
// must not call through it.
CRegisterDlg::CRegisterDlg(ShellContext& context, CPopupButton* owner, CLoginDlg& login)
    : CQORSABaseDlg(context, QString::fromLatin1(app::kRegisterPlace), owner, true,
                    QPoint(-214, 48), QSize(240, 144)),
      m_login(login), m_body(MakeBody(this)), m_confirm(new QLineEdit(this)),
      m_realName(new QLineEdit(this)), m_email(new QLineEdit(this)), m_country(new QComboBox(this)),
      m_upload(new QComboBox(this)), m_download(new QComboBox(this)),
      m_registerNew(new QPushButton(QStringLiteral("Register New Driver"), this)) {}

void CRegisterDlg::OnInitDialog() {
    // One row yields a label, its field and both registered names, so adding a detail takes one
    // table entry. y is in dialog units.
    struct Row {
        const char* label;
        std::string_view name;
        QWidget* field;
        int y;
    };
    PlaceBody(m_body, TemplateSize());
    RegisterControl(m_body, "Body", app::kStretchRightDown);
    QLabel* heading1 = MakeLabel("New\nUser\nDetails", this);
    PlaceDlu(heading1, 4, 18, 54, 40);
    QLabel* heading2 = MakeLabel("Internet\nConnection\nDetails", this);
    PlaceDlu(heading2, 4, 80, 54, 40);
    for (QLabel* h : {heading1, heading2}) {
        QFont f = h->font();
        f.setBold(true);
        h->setFont(f);
        h->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    RegisterControl(heading1, "UserHeading", app::kFixed);
    RegisterControl(heading2, "ConnectionHeading", app::kFixed);
    // The Country row puts its label at (56, 63) and its box at (132, 63), registered as
    // "CountryLabel" and "Country". Rows are 15 units apart, except for the step of 19 from 63 to
    // 82, which sets the connection group apart beside its own heading.
    const Row rows[] = {{"Confirm Password", "ConfirmPassword", m_confirm, 18},
                        {"Real Name", "RealName", m_realName, 33},
                        {"E-Mail Address", "Email", m_email, 48},
                        {"Country", "Country", m_country, 63},
                        {"Upload Speed", "Upload", m_upload, 82},
                        {"Download Speed", "Download", m_download, 97}};
    for (const Row& row : rows) {
        QLabel* label = MakeLabel(row.label, this);
        PlaceDlu(label, 56, row.y, 74, 13);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        PlaceDlu(row.field, 132, row.y, 102, 13);
        NameByLabel(label, row.field);
        RegisterControl(label, std::string(row.name) + "Label", app::kFixed);
        RegisterControl(row.field, row.name, app::kFixed);
    }
    PlaceDlu(m_registerNew, 132, 113, 102, 14);
    m_confirm->setEchoMode(QLineEdit::Password);
    m_confirm->setMaxLength(accounts::kPasswordLimit);
    m_realName->setMaxLength(accounts::kDetailLimit);
    m_email->setMaxLength(accounts::kDetailLimit);
    // The id travels as the item's data, and Fields() reads it back from there, so the order of
    // the table does not matter to the result.
    for (const accounts::CountryRow& c : accounts::CountryTable()) {
        m_country->addItem(FromWire(c.name), c.id);
    }
    for (QComboBox* box : {m_upload, m_download}) {
        for (const accounts::SpeedRow& s : accounts::SpeedTable()) {
            box->addItem(FromWire(s.text), s.bitsPerSecond);
        }
    }
    // Qt selects the first item added to an empty combo box. Going back to -1 makes an untouched
    // box count as no choice in Fields() instead of as the first row.
    for (QComboBox* box : {m_country, m_upload, m_download}) {
        box->setCurrentIndex(-1);
    }
    m_registerNew->setToolTip(QStringLiteral("Register new user"));
    RegisterControl(m_registerNew, "RegisterNew", app::kFixed);
    SetTitleText(QStringLiteral("New Driver"));
    CQORSABaseDlg::OnInitDialog();
    // The press goes to the login panel because a registration also needs the name and password
    // typed there.
    connect(m_registerNew, &QPushButton::clicked, &m_login, &CLoginDlg::PressRegisterNewDriver);
}

// A box without a choice gives -1 for the country, while the speeds keep what RegistrationFields
// starts with. A chosen speed becomes decimal text: item data 512000 gives "512000".
accounts::RegistrationFields CRegisterDlg::Fields() const {
    accounts::RegistrationFields f;
    f.confirmPassword = ToWire(m_confirm->text());
    f.realName = ToWire(m_realName->text());
    f.email = ToWire(m_email->text());
    f.country = m_country->currentIndex() < 0 ? -1 : m_country->currentData().toInt();
    if (m_upload->currentIndex() >= 0) {
        f.uploadSpeed = std::to_string(m_upload->currentData().toInt());
    }
    if (m_download->currentIndex() >= 0) {
        f.downloadSpeed = std::to_string(m_download->currentData().toInt());
    }
    return f;
}

// Members are built in the order of the header. The controller comes before the widgets, so it
// must not call its view until construction is over, and m_registerButton comes before m_register,
// which takes it as owner. The cast to the view is made here because that base is private and
// make_unique could not convert to it.
CLoginDlg::CLoginDlg(ShellContext& context, CPopupButton* owner,
                     accounts::PasswordProtector& protector, platform::Prompts& prompts,
                     accounts::CommandSender send, std::function<void(const std::string&)> loggedIn)
    : CQORSABaseDlg(context, QString::fromLatin1(app::kLoginPlace), owner, true, QPoint(137, 10),
                    QSize(150, 90)),
      m_controller(std::make_unique<accounts::LoginController>(
          context.settings, protector, prompts, static_cast<accounts::LoginPanelView&>(*this),
          std::move(send))),
      m_loggedIn(std::move(loggedIn)), m_body(MakeBody(this)),
      m_nameLabel(MakeLabel(" Name      ", this)), m_name(new QLineEdit(this)),
      m_passwordLabel(MakeLabel(" Password", this)), m_password(new QLineEdit(this)),
      m_loginButton(new QPushButton(QStringLiteral("Login"), this)),
      m_registerButton(new CPopupButton(context.skin, this)),
      m_save(new QCheckBox(QStringLiteral(" Save Password"), this)),
      m_register(new CRegisterDlg(context, m_registerButton, *this)) {}

CLoginDlg::~CLoginDlg() = default;

void CLoginDlg::OnInitDialog() {
    PlaceBody(m_body, TemplateSize());
    RegisterControl(m_body, "Body", app::kStretchRightDown);
    PlaceDlu(m_nameLabel, 6, 20, 40, 13);
    PlaceDlu(m_name, 48, 20, 96, 13);
    PlaceDlu(m_passwordLabel, 6, 36, 40, 13);
    PlaceDlu(m_password, 48, 36, 96, 13);
    PlaceDlu(m_save, 48, 51, 96, 10);
    PlaceDlu(m_loginButton, 48, 63, 46, 14);
    PlaceDlu(m_registerButton, 98, 63, 46, 14);
    m_registerButton->setText(QStringLiteral("Register"));
    m_registerButton->setToolTip(QStringLiteral("Create new user"));
    NameByLabel(m_nameLabel, m_name);
    NameByLabel(m_passwordLabel, m_password);
    m_loginButton->setDefault(true);
    m_name->setMaxLength(accounts::kNameLimit);
    m_password->setMaxLength(accounts::kPasswordLimit);
    m_password->setEchoMode(QLineEdit::Password);
    RegisterControl(m_nameLabel, "NameLabel", app::kFixed);
    RegisterControl(m_name, "Name", app::kFixed);
    RegisterControl(m_passwordLabel, "PasswordLabel", app::kFixed);
    RegisterControl(m_password, "Password", app::kFixed);
    RegisterControl(m_loginButton, "Login", app::kFixed);
    RegisterControl(m_registerButton, "Register", app::kFixed);
    RegisterControl(m_save, "SavePassword", app::kFixed);
    SetTitleText(QStringLiteral("Login"));
    CQORSABaseDlg::OnInitDialog();

    m_registerButton->Attach(m_register, true, true);
    connect(m_loginButton, &QPushButton::clicked, this, &CLoginDlg::PressLogin);
    connect(m_name, &QLineEdit::returnPressed, this, &CLoginDlg::PressLogin);
    connect(m_password, &QLineEdit::returnPressed, this, &CLoginDlg::PressLogin);
    connect(m_registerButton, &QAbstractButton::clicked, this, &CLoginDlg::PressRegister);

    // The saved fields go in after the length limits are set, so setText cuts a longer saved value
    // to what could have been typed.
    const accounts::LoginFields saved = m_controller->LoadSaved();
    m_name->setText(FromWire(saved.userName));
    m_password->setText(FromWire(saved.password));
    m_save->setChecked(saved.savePassword);
    m_name->setFocus();
}

accounts::LoginFields CLoginDlg::Fields() const {
    return {ToWire(m_name->text()), ToWire(m_password->text()), m_save->isChecked()};
}

// Enter in either edit also lands here, and unlike a click it is not held back by a disabled
// button. The check keeps a login from being sent while the controller has the button switched
// off.
void CLoginDlg::PressLogin() {
    if (m_loginButton->isEnabled()) {
        m_controller->Login(Fields());
    }
}

// The click asks the controller instead of toggling the button directly; the button is toggled in
// the ToggleRegistration override below.
void CLoginDlg::PressRegister() {
    m_controller->ToggleRegistration();
}

// Create() comes first so that the registration panel is built before its fields are read. It is
// called on every press, here and in SetRegisterNewDriverEnabled, so repeated calls have to be
// harmless.
void CLoginDlg::PressRegisterNewDriver() {
    m_register->Create();
    m_controller->Register(m_register->Fields(), Fields());
}

void CLoginDlg::SetLobby(std::function<std::optional<lobby::ServerAddress>()> lobby) {
    m_controller->SetLobby(std::move(lobby));
}

// The name stays, so the user can type the password again at once.
void CLoginDlg::ClearPassword() {
    m_password->clear();
    m_password->setFocus();
}

void CLoginDlg::SetLoginSent(std::function<void(const std::string&, const std::string&)> observer) {
    m_controller->SetLoginSent(std::move(observer));
}

void CLoginDlg::OnLoginReply(std::string_view argument) {
    m_controller->OnLoginReply(argument);
}

void CLoginDlg::OnRegisterReply(std::string_view argument) {
    m_controller->OnRegisterReply(argument);
}

// Reads the edit at the moment of the call, not the name that was last sent.
std::string CLoginDlg::UserNameField() const {
    return ToWire(m_name->text());
}

void CLoginDlg::LoginSucceeded() {
    m_controller->OnLoginAccepted();
}

void CLoginDlg::LoginFailed(const std::string& message) {
    m_controller->OnLoginRefused(message);
}

void CLoginDlg::RegisterSucceeded() {
    m_controller->OnRegisterAccepted();
}

void CLoginDlg::RegisterFailed(const std::string& reason) {
    m_controller->OnRegisterRefused(reason);
}

void CLoginDlg::Offered() {
    m_controller->Offered();
}

// Disabling also blocks PressLogin, which looks at the Login button's state.
void CLoginDlg::SetLoginButtonsEnabled(bool enabled) {
    m_loginButton->setEnabled(enabled);
    m_registerButton->setEnabled(enabled);
}

// Leaves the Register button as it is, unlike the call above.
void CLoginDlg::SetLoginButtonEnabled(bool enabled) {
    m_loginButton->setEnabled(enabled);
}

// The controller may ask for this before the registration panel was ever opened, hence Create()
// first.
void CLoginDlg::SetRegisterNewDriverEnabled(bool enabled) {
    m_register->Create();
    m_register->RegisterNewDriverButton()->setEnabled(enabled);
}

// The button alone holds the open state; no second flag has to be kept in step with it.
bool CLoginDlg::IsRegistrationOpen() const {
    return m_registerButton->IsOpen();
}

void CLoginDlg::ToggleRegistration() {
    m_registerButton->Toggle();
}

// The callback is optional, and calling an empty std::function would throw.
void CLoginDlg::LoggedIn(const std::string& userName) {
    if (m_loggedIn) {
        m_loggedIn(userName);
    }
}

} // namespace qorsa::desktop
