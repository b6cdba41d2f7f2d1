// The SvxLink and DVSwitch page readers on arbitrary text: they must never
// crash, loop or read past the text, and never give more records, logics or
// modules than there is room for.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sources/dvswitch_source.h"
#include "sources/svxlink_source.h"
#include "state/globals.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const String page(std::string(reinterpret_cast<const char*>(data), size));

  SvxlinkDashboardScan scan;
  const bool svx = scanSvxlinkDashboardHtml(page, scan);
  // A page passes on a status of its own, on a table under its own activity heading,
  // or on saying that SvxLink is not running.
  check(!svx || !scan.radioStatus.isEmpty() || !scan.reflectorStatus.isEmpty() || scan.notRunning ||
        (scan.heardTableFound && page.indexOf("SVXReflector Activity") >= 0));
  check(scan.logicCount <= SVXLINK_MAX_LOGICS && scan.moduleCount <= SVXLINK_MAX_MODULES);
  check(scan.heardCount >= 0 && scan.heardCount <= MAX_HEARD);
  for (int i = 0; i < scan.heardCount; ++i) check(scan.heard[i].valid && scan.heard[i].target.startsWith("TG"));
  String status;
  if (svxExtractReflectorStatusFromDashboardText(page, status)) {
    check(status == "Connected" || status == "Not connected" || status == "No status");
  }
  check(svxCleanDashboardText(page).indexOf("  ") < 0);
  check(parseSvxlinkDashboardHtml(page) == svx);

  HeardRecord list[MAX_HEARD];
  int count = 0;
  if (dvswitchScanLastHeardRecords(page, list, count)) {
    check(count > 0 && count <= MAX_HEARD);
    for (int i = 0; i < count; ++i) check(list[i].valid && !list[i].callsign.isEmpty());
  }
  const String mode = dvswitchSelectedMode(page);
  String upper = mode;
  upper.toUpperCase();
  check(mode == upper);
  check(parseDvswitchStatusHtml(page) == !mode.isEmpty());
  parseDvswitchLastHeardHtml(page);
  check(heardCount >= 0 && heardCount <= MAX_HEARD);
  return 0;
}
