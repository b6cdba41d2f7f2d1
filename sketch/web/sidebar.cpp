/*
 * Builds the sidebar markup from two fixed tables: configuration entries that jump to sections of
 * the main page, and application entries that link to their own routes. The same markup serves the
 * main page and every other page; only the form of the configuration links and the highlighted
 * application entry change with the arguments.
 */
#include "sidebar.h"

namespace {

// key is both the section id on the main page and the value compared with activeApp; link is used
// only for application entries.
struct NavEntry {
  const char* key;
  const char* link;
  const char* label;  // HTML: pictographs as character references
};

const NavEntry kConfigurationEntries[] = {
    {"system", nullptr, "&#128223; System mode"},
    {"mmdvm", nullptr, "&#128246; MMDVM"},
    {"quick-actions", nullptr, "&#9889; Quick actions"},
    {"network", nullptr, "&#128655; Network"},
    {"wifi", nullptr, "&#128225; Wifi"},
    {"display", nullptr, "&#128250; Display"},
    {"weather", nullptr, "&#9925; Weather"},
    {"lookup", nullptr, "&#128218; Lookup"},
    {"theme", nullptr, "&#127912; Theme"},
};

const NavEntry kApplicationEntries[] = {
    {"dvswitch", "/app/dvswitch", "&#128225; DVSwitch"},
    {"svxlink", "/app/svxlink", "&#128199; SVXLink"},
    {"aprs", "/app/aprs", "&#128205; APRS"},
    {"hamqsl", "/app/hamqsl", "&#9728; HAMQSL"},
    {"screen-mirror", "/app/screen-mirror", "&#128250; Screen Mirror"},
    {"adsb", "/app/adsb", "&#9992; ADSB"},
    {"alerts", "/app/alerts", "&#9888; Alerts"},
    {"target-lists", "/app/target-lists", "&#127915; Target lists"},
    {"files", "/app/files", "&#128193; SD files"},
    {"ota", "/app/ota", "&#128187; OTA firmware"},
};

// href and label go into the markup unescaped, so both tables hold ready-made HTML.
String navHrefItem(const String& href, const char* label, bool active) {
  return String("<a class='side-link") + (active ? " active" : "") + "' href='" + href + "'>" +
         label + "</a>";
}

String navItem(const char* id, const char* label, bool active) {
  return navHrefItem(String("#") + id, label, active);
}

}  // namespace

String buildSidebarHtml(bool onRoot, const String& activeApp) {
  String out;
  out.reserve(1600);
  out += "<div class='sidebar-backdrop' onclick='toggleSidebar(false)'></div><aside class='sidebar'>";
  out +=
      "<div class='sidebar-mobile-head'><div class='sidebar-mobile-title'>Navigation</div>"
      "<button type='button' class='sidebar-close' aria-label='Close navigation' "
      "onclick='toggleSidebar(false)'>&times;</button></div>";
  out += "<div class='side-title' style='margin-top:18px'>Configuration</div>";
  // Configuration entries are never marked active; on the main page they are plain fragment links
  // (#system), elsewhere they point back to it (/#system).
  for (const NavEntry& entry : kConfigurationEntries) {
    out += onRoot ? navItem(entry.key, entry.label, false)
                  : navHrefItem(String("/#") + entry.key, entry.label, false);
  }
  out += "<div class='side-title' style='margin-top:18px'>Application</div>";
  for (const NavEntry& entry : kApplicationEntries) {
    // Every key is non-empty, so an activeApp of "" highlights nothing.
    out += navHrefItem(entry.link, entry.label, activeApp == entry.key);
  }
  out += "</aside>";
  return out;
}
