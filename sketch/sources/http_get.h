#pragma once
// The one outgoing HTTP GET of the sketch: it runs beside the main cycle and a
// later turn takes its answer, so no request ever holds the display.

#include <Arduino.h>
#include <http_async.h>
#include <http_client.h>

// The codes an answer carries in place of an HTTP status; the screen shows
// them as numbers ("HTTP error: -2"), all but HTTP_CODE_TOO_LARGE.
// The request could not begin (no usable address).
constexpr int HTTP_CODE_NOT_STARTED = -1;
// No status came back (see kDesktopHttpNoAnswer).
constexpr int HTTP_CODE_NO_ANSWER = kDesktopHttpNoAnswer;
// The reply passed the limit of its kind (below): refused as soon as it did,
// nothing of it kept. Pages and footers say "Reply too large".
constexpr int HTTP_CODE_TOO_LARGE = kDesktopHttpTooLarge;
// The board's: turned away while another request held its one connection.
// Requests run side by side here, so this build never gives it.
constexpr int HTTP_CODE_NETWORK_BUSY = -98;

// The largest reply taken of each kind: at least ten times the largest real
// one, so that a broken or hostile peer costs the display little. The
// platform's DESKTOP_HTTP_MAX_BODY stays the ceiling of them all.
// Status and radio pages of Pi-Star and WPSD, DVSwitch's status page, the
// SvxLink dashboard page: 4-30 KB, the largest 0.5 MB (a long history
// table), so the limit is 8 MiB.
constexpr size_t REPLY_LIMIT_DASHBOARD_PAGE = 8u * 1024u * 1024u;
// Heard lists (Pi-Star and WPSD JSON, DVSwitch lh.php, SvxLink display JSON):
// 2 KB for 12 rows, some 25 KB from a dashboard that lists a hundred.
constexpr size_t REPLY_LIMIT_HEARD_LIST = 256u * 1024u;
// One call sign's user lookup: under 1 KB of JSON, a few KB as text or HTML.
constexpr size_t REPLY_LIMIT_USER_LOOKUP = 256u * 1024u;
// A mode's target-name list: a table of a few thousand rows, up to 0.6 MB.
constexpr size_t REPLY_LIMIT_TARGET_LIST = 8u * 1024u * 1024u;
// The APRS location answer for at most 20 names: up to 10 KB.
constexpr size_t REPLY_LIMIT_APRS = 256u * 1024u;
// Current weather (1 KB) and the forecast of 32 steps (16 KB).
constexpr size_t REPLY_LIMIT_WEATHER = 256u * 1024u;
// The HamQSL solar XML: 3 KB.
constexpr size_t REPLY_LIMIT_SOLAR = 256u * 1024u;
// Warning feeds: MeteoAlarm's Atom and EDR feeds of a large country in a
// storm run to several MB, NOAA's and NINA's lists with their areas too.
constexpr size_t REPLY_LIMIT_ALERT_FEED = 32u * 1024u * 1024u;
// A receiver's aircraft.json: 0.3-0.5 KB per aircraft, 0.4 MB for 1 500 of
// them; a limit of some 40 000 aircraft, which reads in about a tenth of a second.
constexpr size_t REPLY_LIMIT_AIRCRAFT = 16u * 1024u * 1024u;
static_assert(REPLY_LIMIT_ALERT_FEED <= DESKTOP_HTTP_MAX_BODY && REPLY_LIMIT_AIRCRAFT <= DESKTOP_HTTP_MAX_BODY,
              "no kind's limit passes the platform's cap");

// The words for a reply over its limit, the same on every page and footer.
constexpr char HTTP_TOO_LARGE_TEXT[] = "Reply too large";
// A code as the hotspot footers show it: the number, or the words above.
String httpCodeText(int code);

// One GET's outcome: `ok` only for status 200, and only then is `payload`
// set. `code`: the HTTP status, or one of the codes above.
struct HttpAnswer {
  bool ok = false;
  String payload;
  int code = 0;
  // The body of an error status the server answered with (the service's own
  // words about it); never handed to a reader of data.
  String errorBody;
  // The server answered with a status (an error one too) or with a reply
  // over its limit; false when the transport failed (no connection,
  // time-out, cut short) or nothing began.
  bool answered() const { return (code >= 100 && code <= 599) || tooLarge(); }
  bool tooLarge() const { return code == HTTP_CODE_TOO_LARGE; }
};

// The pages one fetch of a source asks for (at most two), each with the
// limit of its kind of reply, and when it began.
struct FetchPlan {
  static constexpr uint8_t kMaxPages = 2;
  uint8_t count = 0;
  String urls[kMaxPages];
  String accepts[kMaxPages];
  size_t limits[kMaxPages] = {};
  uint32_t startMs = 0;
  void add(const String& url, const String& accept, size_t limit);
};

// The two halves of a source's fetch: the plan (false, with the failure
// shown, when nothing can be fetched) and its answers applied, one per page.
using FetchPlanner = bool (*)(FetchPlan& plan);
using FetchApplier = bool (*)(const FetchPlan& plan, const HttpAnswer* answers);

// A GET that runs beside the main cycle (the display's user agent,
// "Connection: close", 3 s limits); a later turn takes its answer.
class PendingHttpGet {
public:
  // `limit`: the largest reply taken, one of the REPLY_LIMIT_ values above.
  // False when it could not begin (the answer's code is then
  // HTTP_CODE_NOT_STARTED).
  bool start(const String& url, const String& accept, const String& token, size_t limit);
  bool outstanding() const { return get_.outstanding(); }
  bool finished() const { return get_.finished(); }
  // Once finished: the answer, and the object is free again.
  bool take(HttpAnswer& answer);
  void abandon() { get_.abandon(); }

private:
  AsyncHttpGet get_;
};

// One fetch of a source beside the main cycle: planned, its pages asked for
// one after the other, and applied on the turn that finds the last one in.
// An answer asked for under another watch source or other settings
// (dataSourceGeneration) is dropped, never applied.
class FetchLane {
public:
  // Plans and asks for the first page. False (nothing outstanding) while a
  // fetch of this lane is outstanding or when the planner refused. `drop`:
  // the source's own running mark, cleared when the answer is dropped.
  bool start(FetchPlanner planner, FetchApplier apply, void (*drop)() = nullptr);
  bool outstanding() const { return apply_ != nullptr; }
  // The applier of the fetch outstanding; nullptr when none is.
  FetchApplier applier() const { return apply_; }
  // Asked for under the watch source and settings shown now.
  bool current() const;
  // Every turn: takes the pages that are in and asks for the next; once all
  // are in, applies them (or drops them). True when the fetch ended in this
  // call; *okOut: what the apply gave, false when dropped.
  bool take(bool* okOut = nullptr);
  // Gives the fetch up: its answer is never applied; drop() runs.
  void abandon();

private:
  bool advance();
  void startPage();

  FetchApplier apply_ = nullptr;
  void (*drop_)() = nullptr;
  uint32_t generation_ = 0;
  FetchPlan plan_;
  uint8_t page_ = 0;
  PendingHttpGet get_;
  HttpAnswer answers_[FetchPlan::kMaxPages];
};
