/*
 * Pairs each plain configuration key with the `cfg` member it fills, and pairs each theme key with
 * its colour. `visit` is called once per key with the key text and a reference to the member, and
 * the member's type (String, bool, uint8_t, uint16_t or uint32_t) picks the visitor's overload. A
 * visitor therefore needs an overload for each of these types, as ScalarReader has. The backend,
 * the Wi-Fi fields and profiles, and the action arrays are not in the list; the reader handles
 * them separately. Adding a key takes one line here, plus an overload in every visitor when the
 * member has a new type.
 */
#pragma once
// The plain keys of the configuration file from "pistar_host" to
// "dvswitch_switch_script", in file order, each with its member. The writer and
// the reader walk this one list, so a key cannot go missing from either.

#include "app_config.h"

// The visitor gets a non-const reference and may change the member, which is how the reader fills
// `cfg`; the keys are looked up exactly as spelled, so a renamed key no longer finds a value
// stored under the old name.
template <class Visit>
void visitConfigFileScalars(AppConfig& c, Visit&& visit) {
  visit("pistar_host", c.pistarHost);
  visit("dvswitch_enabled", c.dvswitchEnabled);
  visit("dvswitch_host", c.dvswitchHost);
  visit("dvswitch_last_heard_path", c.dvswitchLastHeardPath);
  visit("dvswitch_status_path", c.dvswitchStatusPath);
  visit("svxlink_enabled", c.svxlinkEnabled);
  // Stored raw here; desktopFinalizeLoadedConfig makes it "api" or "url" afterwards.
  visit("svxlink_source", c.svxlinkSource);
  visit("svxlink_host", c.svxlinkHost);
  visit("svxlink_api_path", c.svxlinkApiPath);
  visit("aprs_enabled", c.aprsEnabled);
  visit("aprs_api_key", c.aprsApiKey);
  visit("aprs_refresh_minutes", c.aprsRefreshMinutes);
  visit("aprs_range_km", c.aprsRangeKm);
  visit("aprs_center_lat", c.aprsCenterLat);
  visit("aprs_center_lon", c.aprsCenterLon);
  // Read as written; desktopFinalizeLoadedConfig replaces a page whose source is switched off with
  // "mmdvm_live".
  visit("start_page_after_boot", c.startPageAfterBoot);
  visit("device_callsign", c.deviceCallsign);
  visit("theme_color", c.themeColor);
  visit("refresh_ms", c.refreshMs);
  visit("callsign_hold_ms", c.callsignHoldMs);
  visit("scrolling_text_enabled", c.scrollingTextEnabled);
  visit("api_utc_to_local_time", c.apiUtcToLocalTime);
  visit("timezone_tz", c.timezoneTz);
  // This and screensaver_dim_brightness are 8-bit members, so the reader's uint8_t overload fills
  // them and no further limit is applied.
  visit("brightness", c.brightness);
  visit("flip_screen", c.flipScreen);
  visit("screensaver_enabled", c.screensaverEnabled);
  visit("wx_screensaver_enabled", c.wxscreensaverEnabled);
  // Raised to at least 5000 ms during finalising.
  visit("screensaver_timeout_ms", c.screensaverTimeoutMs);
  visit("screensaver_dim_brightness", c.screensaverDimBrightness);
  visit("weather_enabled", c.weatherEnabled);
  visit("weather_refresh_minutes", c.weatherRefreshMinutes);
  visit("weather_lat", c.weatherLat);
  visit("weather_lon", c.weatherLon);
  visit("weather_api_key", c.weatherApiKey);
  visit("hamqsl_enabled", c.hamqslEnabled);
  visit("hamqsl_refresh_minutes", c.hamqslRefreshMinutes);
  visit("hamqsl_url", c.hamqslUrl);
  visit("screen_mirror_enabled", c.screenMirrorEnabled);
  visit("screen_mirror_port", c.screenMirrorPort);
  visit("screen_mirror_frame_width", c.screenMirrorFrameWidth);
  visit("screen_mirror_frame_height", c.screenMirrorFrameHeight);
  visit("screen_mirror_max_jpeg_kb", c.screenMirrorMaxJpegKb);
  visit("screen_mirror_refresh_ms", c.screenMirrorRefreshMs);
  visit("adsb_enabled", c.adsbEnabled);
  visit("adsb_host", c.adsbHost);
  visit("adsb_path", c.adsbPath);
  visit("adsb_refresh_seconds", c.adsbRefreshSeconds);
  visit("adsb_range_km", c.adsbRangeKm);
  visit("adsb_center_lat", c.adsbCenterLat);
  visit("adsb_center_lon", c.adsbCenterLon);
  visit("katwarn_enabled", c.katwarnEnabled);
  visit("katwarn_location_id", c.katwarnLocationId);
  visit("nina_dashboard_base_url", c.ninaDashboardBaseUrl);
  visit("meteoalarm_enabled", c.meteoalarmEnabled);
  visit("meteoalarm_feed", c.meteoalarmFeed);
  visit("meteoalarm_atom_base_url", c.meteoalarmAtomBaseUrl);
  visit("meteoalarm_mode", c.meteoalarmMode);
  visit("meteoalarm_country_code", c.meteoalarmCountryCode);
  visit("meteoalarm_edr_base_url", c.meteoalarmEdrBaseUrl);
  visit("meteoalarm_edr_query", c.meteoalarmEdrQuery);
  visit("meteoalarm_api_token", c.meteoalarmApiToken);
  visit("meteoalarm_filter_by_coordinates", c.meteoalarmFilterByCoordinates);
  visit("noaa_enabled", c.noaaEnabled);
  visit("noaa_zone", c.noaaZone);
  visit("noaa_alerts_base_url", c.noaaAlertsBaseUrl);
  visit("alert_refresh_minutes", c.alertRefreshMinutes);
  visit("radioid_lookup_enabled", c.radioIdLookupEnabled);
  visit("radioid_users_api_base", c.radioIdUsersApiBase);
  visit("target_list_lookup_enabled", c.targetListLookupEnabled);
  visit("target_list_base_url", c.targetListBaseUrl);
  visit("target_list_dmr_url", c.targetListDmrUrl);
  visit("target_list_dstar_url", c.targetListDstarUrl);
  visit("target_list_ysf_url", c.targetListYsfUrl);
  visit("target_list_p25_url", c.targetListP25Url);
  visit("target_list_nxdn_url", c.targetListNxdnUrl);
  visit("touch_mode_ssh_enabled", c.touchModeSshEnabled);
  // The Pi-Star and SvxLink users get "pi-star" and "svxlink" when empty and port 0 becomes 22;
  // the DVSwitch login below is kept exactly as read.
  visit("pistar_ssh_user", c.pistarSshUser);
  visit("pistar_ssh_pass", c.pistarSshPass);
  visit("pistar_ssh_port", c.pistarSshPort);
  visit("svxlink_ssh_enabled", c.svxlinkSshEnabled);
  visit("svxlink_ssh_user", c.svxlinkSshUser);
  visit("svxlink_ssh_pass", c.svxlinkSshPass);
  visit("svxlink_ssh_port", c.svxlinkSshPort);
  visit("dvswitch_ssh_enabled", c.dvswitchSshEnabled);
  visit("dvswitch_ssh_user", c.dvswitchSshUser);
  visit("dvswitch_ssh_pass", c.dvswitchSshPass);
  visit("dvswitch_ssh_port", c.dvswitchSshPort);
  // Last plain key; the Wi-Fi fields and action arrays are not part of this list.
  visit("dvswitch_switch_script", c.dvswitchSwitchScript);
}

// The theme object's keys, in file order, with the colours they carry.
template <class Theme, class Visit>
void visitThemeColours(Theme& t, Visit&& visit) {
  // Unlike the snake case keys above, "tabIdle" and "tabActive" are camel case and must match the
  // file as spelled; the reader changes a colour only when its text parses.
  visit("bg", t.bg);
  visit("panel", t.panel);
  visit("panel2", t.panel2);
  visit("border", t.border);
  visit("text", t.text);
  visit("subtext", t.subtext);
  visit("accent", t.accent);
  visit("good", t.good);
  visit("warn", t.warn);
  visit("bad", t.bad);
  visit("live", t.live);
  visit("rx", t.rx);
  visit("tx", t.tx);
  visit("tabIdle", t.tabIdle);
  visit("tabActive", t.tabActive);
}
