#pragma once
// Other programs run as child processes from an argument vector (never through a shell command
// line), so nothing a user typed can change what runs.
#include <string>
#include <string_view>
#include <vector>

namespace quarrow {

struct ProgramResult {
  // The exit status, or 128 + the signal that ended the program (as a shell reports it).
  int exitStatus = 0;
  std::string output;  // standard output
  std::string errors;  // standard error
};

// Runs `argv` (argv[0] searched in PATH when it holds no "/"), hands it `input` on standard input
// and collects what it prints. Throws when the program cannot be started.
ProgramResult RunProgram(const std::vector<std::string>& argv, std::string_view input = {});

// Runs `argv` in the foreground on this process's standard input, output and error and waits for
// it; answers its exit status as RunProgram does. Throws when it cannot be started.
int RunProgramAttached(const std::vector<std::string>& argv);

// Whether `name` names a program that can be run: a path to an executable file, or a name found
// in PATH.
bool ProgramExists(const std::string& name);

}  // namespace quarrow
