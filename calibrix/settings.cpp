/*
 * Holds one run's settings with their defaults (one sample, no interval, crosstalk step) and fills
 * them from argv with getopt before any routine runs. String options keep optarg itself, so verb
 * and the two words point into argv for the whole process. begins_with compares prefixes, so later
 * checks on the verb and the -m value accept longer words with the same start.
 */
#include "settings.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "messages.h"
#include "output.h"

const char* verb = "";
char sensor_type = '\0';
int sample_count = 1;
int sample_interval_ms = 0;
int factory_flag = 0;
int prox_cali_mode = 0;
const char* light_word = "";
const char* proximity_word = "";
int test_exit_mode = 0;

bool begins_with(const char* text, const char* word) {
  // Compares only strlen(word) characters: "3cmx" begins with "3cm", and an empty word matches any
  // text.
  return strncmp(text, word, strlen(word)) == 0;
}

bool verb_is(const char* word) { return begins_with(verb, word); }

int parse_options(int argc, char* argv[]) {
  int option;
  // In kOptionString every option except -s takes an argument.
  while ((option = getopt(argc, argv, kOptionString)) != -1) {
    switch (option) {
      case 'w':
        verb = optarg;
        break;
      case 't':
        // Deliberate: the first character only, so "gyro" selects the
        // accelerometer.
        sensor_type = optarg[0];
        break;
      case 'c':
        // atoi yields 0 for text that is not a number, so "-c abc" makes the series endless.
        sample_count = atoi(optarg);
        break;
      case 'i':
        sample_interval_ms = atoi(optarg);
        break;
      case 'f':
        // Anything but a leading 0 or 1 leaves the flag as it was.
        if (optarg[0] == '1') factory_flag = 1;
        else if (optarg[0] == '0') factory_flag = 0;
        break;
      case 'm':
        // Any other -m value leaves prox_cali_mode as it was.
        if (begins_with(optarg, "3cm")) prox_cali_mode = 3;
        else if (begins_with(optarg, "0cm")) prox_cali_mode = 0;
        break;
      case 'x':
        light_word = optarg;
        break;
      case 'r':
        proximity_word = optarg;
        break;
      case 's':
        test_exit_mode = 1;
        log_debug(kMsgDebugMode);
        break;
      case 'd':
      // -d and -k are accepted, but their arguments are ignored.
      case 'k':
        break;
      default:
        // getopt answers '?' for an unknown option or a missing argument; parsing stops there and
        // that character goes back to the caller.
        return option;
    }
  }
  return 0;
}
