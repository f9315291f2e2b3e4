/*
 * Hands the arguments after the program name to run_command_line.
 */
#include <string>
#include <vector>

#include "command_line.h"

int main(int argc, char** argv) {
  return korvo::authority::run_command_line(std::vector<std::string>(argv + 1, argv + argc));
}
