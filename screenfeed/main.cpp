// Streams one monitor of the X screen to the display's screen-mirror receiver.
#include "config.h"
#include "request_loop.h"
#include "screen_capturer.h"
#include "ws_client.h"
#include "x_session.h"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

namespace {

void waitRetry() { std::this_thread::sleep_for(std::chrono::seconds(2)); }

}  // namespace

int main() {
  // A peer that hangs up mid-frame must fail the send, not end the program.
  signal(SIGPIPE, SIG_IGN);
  std::unique_ptr<XSession> session;
  try {
    session = std::make_unique<XSession>();
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  }
  const Config cfg = load_config("config.txt");
  const std::string uri = "ws://" + cfg.esp32_ip + ":" + std::to_string(cfg.esp32_port);

  for (;;) {
    try {
      std::cout << "Connecting to ESP32: " << uri << std::endl;
      auto ws = std::make_unique<WebSocketClient>();
      if (!ws->connect(cfg.esp32_ip, cfg.esp32_port)) {
        std::cerr << "Connection failed. Retrying in 2 seconds..." << std::endl;
        waitRetry();
        continue;
      }
      auto capturer = std::make_unique<ScreenCapturer>(*session, cfg.monitor_number);
      std::atomic<bool> running(true);
      request_driven_loop(*ws, *capturer, cfg, running);
      running = false;
      ws->close();
      std::cout << "Screen share connection lost. Retrying in 2 seconds..." << std::endl;
      waitRetry();
    } catch (const std::exception& e) {
      std::cerr << "Unexpected error: " << e.what() << std::endl;
      waitRetry();
    }
  }
}
