#include <iostream>

#include "cli/cli.h"

int main(int argc, char** argv) { return smevo::cli::Main(argc, argv, std::cout, std::cerr, std::cin); }
