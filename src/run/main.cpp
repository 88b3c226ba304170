// lasmean: averages and resamples the depth curves of a LAS file.
#include <csignal>

#include "run/run.h"

int main(int argc, char** argv) {
  // A console piped into a program that goes away must not kill the run:
  // console writes are left unchecked and the output file is still finished.
  std::signal(SIGPIPE, SIG_IGN);
  return lasmean::run(argc, argv, 0, 1);
}
