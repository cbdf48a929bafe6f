/* The clock of the phone's log and trace entries and of a phone's start:
 * wall-clock seconds, so entries written by different processes (the
 * drivers, the stand-ins, the preload) compare with each other. C, for the
 * preload. */
#ifndef PHONE_CLOCK_H
#define PHONE_CLOCK_H

#include <time.h>

static inline double phone_clock_seconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

#endif
