/*
 * Logs one formatted error through Veldrin.h, prints a line and returns 0.
 */
#include <iostream>

#include "Veldrin.h"

int main() {
  Logger::LogError("consumer {0}", 1);
  std::cout << "consumer: built against the installed Veldrin package\n";
  return 0;
}
