#pragma once
// The whole program: start-up, bring-up, run loop, teardown. Returns the exit code.
int RunVexoio(int argc, const char* const* argv);
