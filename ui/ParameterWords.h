#pragma once
// How the page "Параметры датчика" names a parameter and shows its value, in the window's
// own words: what a table of parameters beside the page (the comparison with a file) shows.

#include "operations/RegisterMap.h"

#include <QString>

namespace ui {

class TParameterWords {
public:
    virtual ~TParameterWords() = default;
    // The caption of the row's field on the page.
    virtual QString ParameterCaption(const operations::regmap::TParameter& row) const = 0;
    // The row's value in `registers`: a list's item as the page names it, a number whole
    // (the period with its tenth) with its unit, a code the page has no item for as such.
    virtual QString ParameterValue(const operations::regmap::TParameter& row,
                                   const operations::regmap::TRegisters& registers) const = 0;
};

}  // namespace ui
