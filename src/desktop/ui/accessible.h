#pragma once
// Accessibility and keyboard conventions of every lobby window (screen readers reach them over
// AT-SPI; GUI test tools read the same names):
// - Every control has an accessible name. An edit, combo box or similar is named by its label:
//   NameByLabel(label, field) makes the label its buddy and gives the field the label's text.
//   A button without text is named by its tooltip: CSkinButton does this by itself when its
//   tooltip is set; for a plain QAbstractButton call NameByToolTip. Other widgets that show
//   something (a ticker, a page) get a short setAccessibleName of what they show.
// - Skinned buttons take focus with Tab and are pressed with Space or Enter (CSkinButton);
//   buttons that only drag their window (CMouseButton) and the status line take no focus.
// - The Tab order follows the reading order, rows top to bottom and left to right within a row:
//   CQORSABaseDlg::OnInitDialog sets it for the window's own controls, so create and place them
//   before calling the base; call SetReadingTabOrder again after adding controls later.
// - Escape closes a panel, as its close button does (CQORSABaseDlg).
class QAbstractButton;
class QLabel;
class QWidget;

namespace qorsa::desktop {

void NameByLabel(QLabel* label, QWidget* field);
void NameByToolTip(QAbstractButton* button);
// Chains the focusable controls of `window` (not those of panels inside it) in reading order.
void SetReadingTabOrder(QWidget* window);

} // namespace qorsa::desktop
