// Streams a PC monitor to the display's screen-mirror receiver.
#include <cstdio>

int main() {
  std::puts("screenfeed: the screen-share sender is not built yet.");
  return 0;
}
