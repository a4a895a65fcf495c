#pragma once
// The left axis of the stream chart, set up by "Запустить поток" before the stream starts.
// Runs on the window's thread.

class TWindowAccess;

// To the nearest whole number, a value halfway between two going to the even one,
// whatever the floating-point rounding mode.
double RoundAxisLimit(double value);

// Sets Label9 to "Запускаем поток...", turns automatic scaling of the left axis off and
// gives it the limits of the selected sensor for the distance origin chosen in
// RadioGroup3 (item 0: 0 to Range; item 1: NearLimit to NearLimit + Range), the maximum
// before the minimum. Throws when ComboBox1's text is not a number (the integer
// conversion's failure), names no sensor, or the chart refuses the limits.
void SetUpStreamAxis(TWindowAccess& window);
