// The plotcast command: arguments, files and the return code.
#pragma once

// The version text, in the form the shell's version command looks for.
extern const char plotcast_version[];

// The argument template of the command.
inline constexpr char plotcast_TEMPLATE[] = "SVG=INPUT/A,DR2D=OUTPUT/A";

// Return codes of the command.
inline constexpr int plotcast_RETURN_OK = 0; // the conversion ran (whatever its outcome)
inline constexpr int plotcast_RETURN_FAIL = 20; // the conversion could not be started, or not be written

// Runs the command on the words argv[1..argc-1]; returns the return code.
// The only place that prints the command's messages and picks its return
// code. Lets no exception out: running out of memory anywhere is reported
// like the failure it causes.
int plotcast_main(int argc, char** argv);
