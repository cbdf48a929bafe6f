/*
 * Sleeps with nanosleep, putting the whole count into tv_nsec, and after each signal interruption
 * sleeps again for only the remaining time.
 */
#include "pause.h"

#include <errno.h>
#include <stdio.h>
#include <time.h>

#include "messages.h"

namespace merlo_pause {

int Sleep(int64_t nanoseconds) {
  timespec request{};
  request.tv_sec = 0;
  request.tv_nsec = static_cast<long>(nanoseconds);
  timespec remaining{};
  while (nanosleep(&request, &remaining) != 0) {
    if (errno != EINTR) {
      int error = errno;
      perror(merlo_text::kSleepFailed);
      return error;
    }
    request = remaining;
  }
  return 0;
}

}  // namespace merlo_pause
