#include <iostream>

#include "app/core_dumps.h"
#include "cli/cli.h"

int main(int argc, char** argv) {
  // Every command may hold the gateway password: no core file, no attaching.
  smevo::DisableCoreDumps();
  return smevo::cli::Main(argc, argv, std::cout, std::cerr, std::cin);
}
