#include "http_async.h"

#include <curl/curl.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "desktop_stop_signals.h"
#include "http_client.h"
#include "http_request_parser.h"

struct DesktopAsyncHttpJob {
  std::string url;
  std::string headers;
  std::string userAgent;
  DesktopHttpLimits limits;
  DesktopHttpAbort abort;
  std::atomic<bool> finished{false};
  // Written by the worker before `finished`, read by the cycle after it.
  bool ok = false;
  int status = 0;
  std::string body;
  std::string error;
};

namespace {

struct Worker {
  std::shared_ptr<DesktopAsyncHttpJob> job;
  std::thread thread;
};

struct Workers {
  std::mutex mutex;
  std::vector<Worker> list;
};

void stopAllAtExit() { desktopHttpStopAll(); }

// Never destroyed, so no exit order reaches a freed list: the objects holding
// requests (function statics of the sketch, made before the first request)
// are destroyed after every later static and still abandon theirs. The exit
// handler, registered with the list, ends the workers still running also in a
// program that never calls desktopHttpStopAll().
Workers& registry() {
  static Workers* workers = [] {
    auto* made = new Workers;
    // The library sets up its TLS state, and the exit handler that frees it,
    // on first use; done here first, that handler runs after ours, when no
    // worker is inside the library any more (the program's main did it already).
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::atexit(stopAllAtExit);
    return made;
  }();
  return *workers;
}

std::mutex& workersMutex() { return registry().mutex; }

std::vector<Worker>& workers() { return registry().list; }

int wakeFd() {
  static const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return fd;
}

void wake() {
  const uint64_t one = 1;
  if (wakeFd() >= 0) (void)!write(wakeFd(), &one, sizeof one);
}

// Joins the workers whose request is over; they have nothing left to do.
void reapFinished() {
  std::vector<std::thread> done;
  {
    std::lock_guard<std::mutex> lock(workersMutex());
    auto& list = workers();
    for (auto it = list.begin(); it != list.end();) {
      if (it->job->finished.load()) {
        done.push_back(std::move(it->thread));
        it = list.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (std::thread& t : done) t.join();
}

void runJob(const std::shared_ptr<DesktopAsyncHttpJob>& job) {
  job->ok = desktopHttpGet(job->url, job->headers, job->userAgent, job->limits, job->body, job->status,
                           job->error);
  job->finished.store(true);
  wake();
}

}  // namespace

void AsyncHttpGet::addHeader(const String& name, const String& value) {
  if (name.isEmpty()) return;
  // A line break in a value would start a header of someone else's choosing.
  headers_ += httpWithoutLineBreaks(name.str()) + ": " + httpWithoutLineBreaks(value.str()) + "\r\n";
}

bool AsyncHttpGet::start(const String& url) {
  if (job_ || url.isEmpty()) return false;
  reapFinished();
  auto job = std::make_shared<DesktopAsyncHttpJob>();
  job->url = url.str();
  job->headers = std::move(headers_);
  headers_.clear();
  job->userAgent = httpWithoutLineBreaks(userAgent_.str());
  job->limits.connectTimeoutMs = connectTimeoutMs_;
  job->limits.readTimeoutMs = readTimeoutMs_;
  job->limits.totalTimeoutMs = totalTimeoutMs_;
  job->limits.maxBodyBytes = bodyLimit_;
  job->limits.abort = &job->abort;
  job_ = job;
  if (desktopHttpReadFileUrl(job->url, job->status, job->body)) {
    job->ok = true;
    job->finished.store(true);
    return true;
  }
  std::lock_guard<std::mutex> lock(workersMutex());
  {
    // Started with Ctrl+C and SIGTERM blocked: they must reach the cycle's thread.
    DesktopStopSignalsBlocked blocked;
    workers().push_back(Worker{job, std::thread(runJob, job)});
  }
  // Named for whoever lists the process's threads (top -H, gdb, /proc).
  pthread_setname_np(workers().back().thread.native_handle(), "quorrel-http");
  return true;
}

bool AsyncHttpGet::finished() const { return job_ && job_->finished.load(); }

void AsyncHttpGet::waitUntilFinished() const {
  while (job_ && !job_->finished.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool AsyncHttpGet::take(int& code, String& body) {
  if (!finished()) return false;
  std::shared_ptr<DesktopAsyncHttpJob> job = std::move(job_);
  job_.reset();
  code = job->url.compare(0, 7, "file://") == 0
             ? job->status
             : desktopHttpCodeAndTrace(job->url, job->ok, job->status, job->body.size(), job->error);
  body = String(std::move(job->body));
  reapFinished();
  return true;
}

void AsyncHttpGet::abandon() {
  if (!job_) return;
  job_->abort.trigger();
  job_.reset();
  reapFinished();
}

int desktopHttpWakeFd() { return wakeFd(); }

void desktopHttpDrainWake() {
  uint64_t count = 0;
  if (wakeFd() >= 0) (void)!read(wakeFd(), &count, sizeof count);
}

int desktopHttpWorkersRunning() {
  reapFinished();
  std::lock_guard<std::mutex> lock(workersMutex());
  return static_cast<int>(workers().size());
}

void desktopHttpStopAll() {
  std::vector<Worker> all;
  {
    std::lock_guard<std::mutex> lock(workersMutex());
    all.swap(workers());
  }
  for (Worker& w : all) w.job->abort.trigger();
  for (Worker& w : all) w.thread.join();
}
