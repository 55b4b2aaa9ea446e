/*
 * Hands the arguments after the program name to RunCommandLine.
 */
#include <iostream>

#include "devserver/CommandLine.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return ward::devserver::RunCommandLine(args, std::cout, std::cerr);
}
