// The launcher's entry. The window and its page come with the host layer; until
// then the program says so plainly and stops.
#include <cstdio>

int main() {
  std::fputs("[quorvane] the launcher window is not available in this build yet\n", stderr);
  return 1;
}
