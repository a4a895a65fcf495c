#pragma once
// The sensor parameters page as the operations see it: one field per row of the
// register table, in the form the page shows it, and the register bytes it came from.

#include "protocol/WireProtocol.h"

#include <QString>

#include <cstdint>

namespace operations {

// The items of the two discrete outputs; -1 is none selected.
struct TDiscreteItems {
    int first = -1;   // first output
    int second = -1;  // second output
    bool operator==(const TDiscreteItems&) const = default;
};

// Texts are what the edits hold (the decimal separator of the user's regional settings).
// Lists hold the item index, -1 for none; a page shown with -1 in a list leaves that list
// as it was (a read does so for AnalogOutputEnabled codes other than 0 and 1), while
// DiscreteOutputMode shows -1 as no item selected.
struct TParameterPage {
    QString NetworkAddress;
    int PowerUpState = -1;
    int AnalogOutputEnabled = -1;
    int UartSpeedCode = -1;
    QString MeasurePeriod;
    QString OutputPeriodFactor;
    QString OutputPeriod;  // shown only, never written
    QString MaxNoResultTime;
    int AveragingCount = -1;
    int BackgroundSuppression = -1;
    QString LaserBrightness;
    QString AnalogLowLimit;
    QString AnalogHighLimit;
    TDiscreteItems DiscreteOutputMode;
    QString Output1FirstEdge;
    QString Output1SecondEdge;
    QString Output2FirstEdge;
    QString Output2SecondEdge;

    // The register bytes the page was made from, by register number; all 0 before a read.
    protocol::TRegisterBytes Registers{};

    bool operator==(const TParameterPage&) const = default;
};

namespace regmap {
struct TParameter;
}

// A field of the page that does not fit its register: a text that is not a number of
// the row's kind, or lies outside minimum..maximum (in the row's unit).
struct TFieldError {
    const regmap::TParameter* row;
    QString text;
};

}  // namespace operations
