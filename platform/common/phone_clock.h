/* The clock of the phone's log and trace entries and of a phone's start:
 * wall-clock time, so entries written by different processes (the drivers,
 * the stand-ins, the preload) compare with each other. C, for the preload.
 * Writers put the time into files with integer formats where they can: a
 * program on the phone may switch LC_NUMERIC, which changes what "%f"
 * writes. */
#ifndef PHONE_CLOCK_H
#define PHONE_CLOCK_H

#include <time.h>

static inline struct timespec phone_clock_now(void) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

static inline double phone_clock_seconds(void) {
  struct timespec now = phone_clock_now();
  return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

#endif
