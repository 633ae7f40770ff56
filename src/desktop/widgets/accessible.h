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
// - The name is the caption and the value stays the value. A read-only value shown in a QLabel
//   is captioned by another label whose buddy it is (or by setAccessibleName); it then speaks
//   the caption as its name and its text as its value and text. A combo box speaks its caption
//   (label buddy or accessible name) as its name and its current entry as its value and text.
//   InstallAccessibleFactory provides both; CQORSABaseDlg installs it.
// - Lists and combo boxes can be chosen through the accessibility selection (a list's row or
//   cell selected from outside): ChooseBySelection makes that change the current entry as a
//   click does; CQORSABaseDlg::OnInitDialog applies it to the window's controls.
class QAbstractButton;
class QLabel;
class QString;
class QWidget;

namespace qorsa::desktop {

void NameByLabel(QLabel* label, QWidget* field);
void NameByToolTip(QAbstractButton* button);
// A button captioned by `caption` (its tooltip and accessible name) that Tab reaches.
void CaptionButton(QAbstractButton* button, const QString& caption);
// Chains the focusable controls of `window` (not those of panels inside it) in reading order.
void SetReadingTabOrder(QWidget* window);
// Makes the accessible interfaces of value labels and combo boxes give caption and value apart.
void InstallAccessibleFactory();
void UninstallAccessibleFactory();
// Lets the accessibility selection of every list and combo box inside `window` choose entries.
void ChooseBySelection(QWidget* window);

} // namespace qorsa::desktop
