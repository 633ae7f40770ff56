#pragma once
// The small window shown while the program loads its tables and profiles.
#include <QWidget>

namespace qorsa::desktop {

class CLoadingDlg : public QWidget {
    Q_OBJECT
public:
    explicit CLoadingDlg(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace qorsa::desktop
