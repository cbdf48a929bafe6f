/*
 * Fixed sleeps through nanosleep; the millisecond and whole-second helpers build on pause_seconds.
 */
#include "pause.h"

#include <errno.h>
#include <stdio.h>
#include <time.h>

void pause_seconds(long seconds, long nanoseconds) {
  timespec wanted{seconds, nanoseconds};
  timespec left{};
  while (nanosleep(&wanted, &left) != 0) {
    if (errno != EINTR) {
      perror("nanosleep");
      return;
    }
    // Sleeping on with the remainder keeps the total pause at the requested length through
    // repeated signals.
    wanted = left;
  }
}

void pause_milliseconds(int milliseconds) {
  pause_seconds(0, static_cast<long>(milliseconds) * 1000000L);
}

int sensor_delay_s(int n) {
  for (int i = 0; i < n; ++i) {
    pause_500ms();
    pause_500ms();
  }
  return 0;
}
