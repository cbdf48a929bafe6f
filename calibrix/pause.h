#pragma once
// Fixed pauses. A pause interrupted by a signal sleeps on for the rest; any
// other error is printed on standard error and ends that pause early.

void pause_seconds(long seconds, long nanoseconds);
inline void pause_100ms() { pause_seconds(0, 100000000L); }
inline void pause_200ms() { pause_seconds(0, 200000000L); }
inline void pause_500ms() { pause_seconds(0, 500000000L); }
// The interval is handed to the system as nanoseconds alone, so 1000 ms or
// more, and negative intervals, are refused by it.
void pause_milliseconds(int milliseconds);

// Pauses `n` whole seconds as two half-second pauses each; returns 0.
int sensor_delay_s(int n);
