// The receipt output of the windows: the terminal settings, with the counter printer's trouble put to the
// cashier in a box with "重试" and "取消".
#pragma once

#include <QWidget>

#include "common/Settings.h"
#include "receipt/ReceiptLayout.h"
#include "widgets/MessageBoxService.h"

namespace Member {

// `boxes` and `owner` (which may be null) must outlive the output's use.
Receipts::ReceiptOutput counterReceiptOutput(const WexoCommon::PelgoSettings& settings,
                                             WexoWidgets::MessageBoxService& boxes, QWidget* owner);

}  // namespace Member
