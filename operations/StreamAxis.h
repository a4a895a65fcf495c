#pragma once
// The value axis of the stream chart, set up before the stream starts.
// Runs on the window's thread.

#include "operations/Views.h"

namespace protocol {
class TRegistry;
}  // namespace protocol

namespace operations {

// The whole numbers just outside a limit, so that the axis shows all of the sensor's
// range: the minimum rounds down, the maximum up, whatever the floating-point rounding
// mode.
double RoundAxisMinimum(double value);
double RoundAxisMaximum(double value);

// Shows that the stream is being set up, fixes the axis and gives it the limits of the
// selected sensor (its record in `registry`) for the distance origin (from the range
// start: 0 to range; from the sensor: nearLimit to nearLimit + range). Throws when the
// selector's text is not a number (the integer conversion's failure), ESensorNotFound
// when it names no sensor, or when the chart refuses the limits.
void SetUpStreamAxis(const protocol::TRegistry& registry, TStreamView& stream, const TSensorListView& sensors);

}  // namespace operations
