// Stands in for the Windows trace-route program: prints fixed hops with documentation addresses and sends nothing.
//
// Two addresses serve the tests: for one that begins with "echo" every argument is printed as a hop, and
// "stall.example" is never reached.

#include <windows.h>

#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
  const char* address = argv[argc - 1];
  if (std::string_view(address).starts_with("echo")) {
    for (int i = 1; i < argc; ++i) std::printf("* [%s]\n", argv[i]);
    return 0;
  }

  std::printf("\nTracing route to %s over a maximum of 30 hops\n\n", address);
  std::printf("  1    <1 ms    <1 ms    <1 ms  192.0.2.1 \n");
  std::fflush(stdout);
  if (std::string_view(address) == "stall.example") Sleep(INFINITE);
  std::printf("  2     *        *        *     Request timed out.\n");
  std::printf("  3    12 ms    11 ms    12 ms  198.51.100.7 \n");
  std::printf("\nTrace complete.\n");
  return 0;
}
