#pragma once
// How the window words a write refused because its new address is another sensor's.

#include "operations/Views.h"

#include <QString>

namespace ui {

QString AddressClashText(const operations::TAddressClash& clash);

}  // namespace ui
