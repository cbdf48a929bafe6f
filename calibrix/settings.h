#pragma once
// Process-wide settings of one calibrix run, filled from the command line
// before anything else happens and read by the routines that need them.

extern const char* verb;            // -w
extern char sensor_type;            // -t, first character
extern int sample_count;            // -c; 0 samples until stopped
extern int sample_interval_ms;      // -i; pause between g, m and s samples
extern int factory_flag;            // -f
extern int prox_cali_mode;          // -m; 0 crosstalk step, 3 three-centimetre step
extern const char* light_word;      // -x
extern const char* proximity_word;  // -r
extern int test_exit_mode;          // -s

inline constexpr char kOptionString[] = "d:f:m:t:w:c:x:r:i:k:s";

// True when `text` begins with `word`.
bool begins_with(const char* text, const char* word);
// True when the verb begins with `word` (a longer verb with the same start
// counts as the word).
bool verb_is(const char* word);

// Parses argv with getopt into the settings. Returns 0, or the character
// getopt answered for an unknown option or a missing argument.
int parse_options(int argc, char* argv[]);
