/*
 * Passes the command line and this build's log tag to fwlift_main.
 */
#include "fwlift.h"

int main(int argc, char** argv) { return fwlift_main(argc, argv, FWLIFT_LOG_TAG); }
