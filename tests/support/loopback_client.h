#pragma once
// Raw loopback sockets for tests of the web server: free ports, whole
// exchanges, and a helper that runs a client while the test thread serves.

#include <functional>
#include <string>

// Loopback peers are reached directly: drops proxy settings from the environment.
void clearProxyEnvironment();

// A port on 127.0.0.1 that nobody listened on a moment ago.
int freeLoopbackPort();

// Connects to 127.0.0.1:port (or another loopback address); -1 on failure.
// Reads time out after `readTimeoutMs`.
int connectLoopback(int port, const char* address = "127.0.0.1", int readTimeoutMs = 20000);

// Sends everything it can; false once the peer refuses more.
bool sendRaw(int fd, const std::string& data);

// Reads until the peer closes, an error, or the read time-out.
std::string readAll(int fd);

struct HttpReply {
  int status = 0;
  std::string head;  // status line and headers, without the blank line
  std::string body;
};
HttpReply parseReply(const std::string& raw);

// Reads what has already arrived, without waiting. `closed` turns true once
// the peer has closed its side or reset the connection.
std::string readNow(int fd, bool* closed = nullptr);

// True once the peer has closed its side (or reset) within `timeoutMs`, even
// while unread bytes wait in front of that.
bool waitPeerClosed(int fd, int timeoutMs);

// Calls `serve` until `done` holds, at most `maxCalls` times; returns how many
// calls it took (0: `done` held before the first), or maxCalls + 1 if it never held.
int callsUntil(const std::function<void()>& serve, const std::function<bool()>& done,
               int maxCalls);

// Standard output of a shell command (curl as a user would run it).
std::string commandOutput(const std::string& command);

// For a peer thread: true once `done` holds, checked every millisecond; false
// when it still does not after `guardMs` (a hang guard, not a deadline).
bool waitUntil(const std::function<bool()>& done, int guardMs = 30000);

// Calls `serve` over and over on this thread until `client`, running on a
// thread of its own, has returned (or 60 s have passed).
void runClientWhileServing(const std::function<void()>& client, const std::function<void()>& serve);
