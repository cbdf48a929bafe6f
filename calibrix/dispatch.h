#pragma once
// The whole run: parse the options, pick the verb and the type letter's
// branch, and return the status that becomes the exit status.

int calibrix_main(int argc, char* argv[]);
