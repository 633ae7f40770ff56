#pragma once
// The small icons of the drivers and lap records lists, drawn by the program itself.
#include "core/accounts/driver_charts.h"
#include "core/accounts/driver_lap_records.h"
#include "core/accounts/driver_list.h"

#include <QColor>
#include <QIcon>

namespace qorsa::desktop {

// A colour value 0x00BBGGRR.
QColor FromColourRef(accounts::ColourRef colour);

QIcon StatusIconImage(accounts::StatusIcon icon);
// The icon of a set game flag in list column `column` (0 .. 8).
QIcon GameFlagIcon(int column);
QIcon BlankIcon();
QIcon LapRowIconImage(accounts::LapRowIcon icon);

} // namespace qorsa::desktop
