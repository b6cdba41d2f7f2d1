/*
 * Runs one HTTP GET at a time beside the main cycle and turns its outcome into an HttpAnswer, with
 * fixed timeouts and headers. FetchLane::start runs the planner, keeps the applier and the
 * dataSourceGeneration, and asks for the first page. Each later take collects answers in page
 * order and asks for the next page only once the one before is taken. When the last page is in,
 * the answers are applied if the generation still matches, or drop runs if it does not. Answers
 * are cleared after every end.
 */
#include "http_get.h"

#include "state/app_config.h"
#include "state/heard_model.h"
#include "state/text_helpers.h"

namespace {

constexpr int kTimeoutMs = 3000;

String userAgent() {
  return String("Quorrel/") + QUORREL_VERSION_TEXT + " (operator=" + getDeviceCallsign() + ")";
}

}  // namespace

String httpCodeText(int code) { return code == HTTP_CODE_TOO_LARGE ? String(HTTP_TOO_LARGE_TEXT) : String(code); }

void FetchPlan::add(const String& url, const String& accept, size_t limit) {
  // A page past kMaxPages is ignored without notice, so count never exceeds two.
  if (count >= kMaxPages) return;
  urls[count] = url;
  accepts[count] = accept;
  limits[count] = limit;
  ++count;
}

bool PendingHttpGet::start(const String& url, const String& accept, const String& token, size_t limit) {
  const String target = trimSafe(url);
  // Refused while a request is outstanding, so a running request is never restarted.
  if (target.isEmpty() || get_.outstanding()) return false;
  get_.setConnectTimeout(kTimeoutMs);
  get_.setTimeout(kTimeoutMs);
  get_.setBodyLimit(limit);
  get_.setUserAgent(userAgent());
  get_.addHeader("Connection", "close");
  if (accept.length() > 0) get_.addHeader("Accept", accept);
  if (token.length() > 0) get_.addHeader("X-Display-Token", token);
  return get_.start(target);
}

bool PendingHttpGet::take(HttpAnswer& answer) {
  answer = HttpAnswer();
  String body;
  if (!get_.take(answer.code, body)) return false;
  answer.ok = answer.code == 200;
  if (answer.ok) {
    answer.payload = std::move(body);
  } else if (answer.answered()) {
    answer.errorBody = std::move(body);
  }
  return true;
}

bool FetchLane::current() const { return generation_ == dataSourceGeneration; }

void FetchLane::startPage() {
  answers_[page_] = HttpAnswer();
  if (!get_.start(plan_.urls[page_], plan_.accepts[page_], "", plan_.limits[page_]))
    answers_[page_].code = HTTP_CODE_NOT_STARTED;
}

bool FetchLane::start(FetchPlanner planner, FetchApplier apply, void (*drop)()) {
  if (apply_) return false;
  FetchPlan plan;
  if (!planner(plan)) return false;
  apply_ = apply;
  drop_ = drop;
  generation_ = dataSourceGeneration;
  plan_ = plan;
  page_ = 0;
  // A plan without pages (a feed read from the storage) is applied on the next take.
  if (plan_.count > 0) startPage();
  return true;
}

// Takes the answers that are in, asking for each next page; true once all are in.
bool FetchLane::advance() {
  while (page_ < plan_.count) {
    // A page that never started is passed at once with HTTP_CODE_NOT_STARTED. For a two-page plan,
    // once page 0 is taken page 1 starts, and later calls return false until page 1 is in.
    if (get_.outstanding() && !get_.take(answers_[page_])) return false;
    ++page_;
    if (page_ < plan_.count) startPage();
  }
  return true;
}

bool FetchLane::take(bool* okOut) {
  if (!apply_ || !advance()) return false;
  const FetchApplier apply = apply_;
  void (*const drop)() = drop_;
  // Cleared before apply runs, so the lane already reads as not outstanding during the call.
  apply_ = nullptr;
  drop_ = nullptr;
  bool ok = false;
  if (current()) {
    ok = apply(plan_, answers_);
  } else if (drop) {
    drop();
  }
  for (HttpAnswer& answer : answers_) answer = HttpAnswer();
  if (okOut) *okOut = ok;
  return true;
}

void FetchLane::abandon() {
  get_.abandon();
  // drop runs only if a fetch was outstanding.
  if (apply_ && drop_) drop_();
  apply_ = nullptr;
  drop_ = nullptr;
  for (HttpAnswer& answer : answers_) answer = HttpAnswer();
}
