/*
 * Copies the arguments before HideSecretArguments overwrites argv, then runs wardctl against the
 * real server.
 */
#include <iostream>
#include <string>
#include <vector>

#include "cli/WardCtl.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  ward::cli::HideSecretArguments(argc, argv);
  return ward::cli::RunWardCtl(args, std::cout, std::cerr, ward::cli::CallServer);
}
