#pragma once
// The eMMC firmware update tool: "check" reports a device's FFU fields, "do"
// checks manufacturer and revisions and sends a firmware image.

// Runs the tool on its command line; returns the exit status. `log_tag` is
// the build's own tag for its log lines.
int fwlift_main(int argc, char** argv, const char* log_tag);

void print_usage(const char* program_name);
