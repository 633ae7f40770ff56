#pragma once
// The two panels that drop from the chat window: creating a chat room, and the password prompt
// of a passworded chat room.
#include "core/lobby/lobby_directory.h"
#include "desktop/widgets/qorsa_base_dlg.h"

#include <functional>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qorsa::desktop {

class CCreateChatRoomDlg : public CQORSABaseDlg {
    Q_OBJECT
public:
    // `accept` gets the typed room and says whether it was asked for (the panel then closes).
    CCreateChatRoomDlg(ShellContext& context, CPopupButton* owner,
                       std::function<bool(const lobby::ChatRoomEntry&)> accept);

    void Accept();
    QLineEdit* NameEdit() const { return m_name; }
    QLineEdit* PasswordEdit() const { return m_password; }
    QLineEdit* DescriptionEdit() const { return m_description; }
    QPlainTextEdit* StartupEdit() const { return m_startup; }
    QPushButton* AcceptButton() const { return m_accept; }

protected:
    void OnInitDialog() override;

private:
    std::function<bool(const lobby::ChatRoomEntry&)> m_onAccept;
    QWidget* m_body;
    QLineEdit* m_name;
    QLineEdit* m_password;
    QLineEdit* m_description;
    QPlainTextEdit* m_startup;
    QCheckBox* m_visible;
    QPushButton* m_accept;
};

class CChatRoomsPasswordDlg : public CQORSABaseDlg {
    Q_OBJECT
public:
    CChatRoomsPasswordDlg(ShellContext& context, CPopupButton* owner,
                          std::function<void(const std::string&)> accept);

    // Empties the edit and shows the title; the owner opens the panel.
    void Prepare(const QString& title);
    void Accept();
    QLineEdit* PasswordEdit() const { return m_password; }
    QPushButton* AcceptButton() const { return m_accept; }

protected:
    void OnInitDialog() override;
    void OnOpened() override;

private:
    std::function<void(const std::string&)> m_onAccept;
    QWidget* m_body;
    QLineEdit* m_password;
    QPushButton* m_accept;
};

} // namespace qorsa::desktop
