#pragma once
// A framed panel with only its title, standing in for a lobby panel not built into this program.
#include "desktop/widgets/qorsa_base_dlg.h"

namespace qorsa::desktop {

class CEmptyPanelDlg : public CQORSABaseDlg {
    Q_OBJECT
public:
    CEmptyPanelDlg(ShellContext& context, CPopupButton* owner, QString persistenceName,
                   QString title, QSize sizeDlu);

protected:
    void OnInitDialog() override;

private:
    QWidget* m_body;
    QString m_titleText;
};

} // namespace qorsa::desktop
