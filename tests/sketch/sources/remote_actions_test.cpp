// Quick-action slots, the remote command lines, the mode buttons and their
// confirmation, and the jobs that on this build never start. Built commands are
// read back by /bin/sh (as printf's arguments) and python's shlex; none is run.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "../state/state_fixture.h"
#include "../ui/ui_fixture.h"
#include "shell_words.h"
#include "sources/remote_actions.h"
#include "state/globals.h"
#include "state/status_helpers.h"
#include "ui/live_page.h"

namespace {

using Words = std::vector<std::string>;

// Checks the remote-action layer from its inputs to what the user sees: quick-action slot lookups
// per group, the shell command lines built for quick actions and mode switches, the mode-button
// hit boxes and confirmation popup, and the background jobs with their result handlers. The
// RemoteActions fixture saves the job and confirmation globals before each test, resets them to
// idle, and writes them back afterwards, so a test may set those globals freely. Built commands
// are compared word by word after shell parsing, so the checks test quoting rather than exact
// spelling. Job tests go through start, entry and result processing in that order, because each
// step reads the globals the previous one wrote.
const std::string PISTAR_TOOL = "/usr/local/sbin/pistar-mmdvmhost-module";
// Second tool the WPSD script tries, after the Pi-Star one, when the first is not executable.
const std::string WPSD_TOOL = "/usr/local/sbin/wpsd-mode-manager";
// The four words expected before any command run under sudo: -S makes sudo read a password from
// standard input and -p sets its prompt.
const Words SUDO = {"sudo", "-S", "-p", ""};

// The first list is taken by value, so callers can pass temporaries and get a new joined list
// back.
Words concat(Words a, const Words& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Where `part` starts inside `all`, or -1.
long findSequence(const Words& all, const Words& part) {
  // std::search gives the first match; an empty part matches at 0, unless all is also empty, where
  // begin equals end and the result is -1.
  const auto it = std::search(all.begin(), all.end(), part.begin(), part.end());
  return it == all.end() ? -1 : static_cast<long>(it - all.begin());
}

// Texts whose quoting must hold: each would change the words (harmlessly) if it leaked.
const char* const HOSTILE[] = {
    "it's",
    "'; echo BROKEN; '",
    "$(echo BROKEN)",
    "`echo BROKEN`",
    "line one\nline two; echo BROKEN",
    "back\\slash \\' \"double\" \\n",
    "$HOME ${PATH} $1 && echo BROKEN || true > /dev/null",
    "* ? [a-z] ~root # not a comment",
    "'",
};

// Fixture over the shared sketch state that also isolates the mode-switch and quick-action job
// globals and the footer.
class RemoteActions : public SketchStateTest {
protected:
  void SetUp() override {
    SketchStateTest::SetUp();
    // The base setup runs first, so the snapshot is taken after it; the default Jobs written next
    // clears handles, flags and texts.
    saved_ = Jobs::take();
    Jobs().restore();  // every job idle, the popup closed
    // A blank footer means each footerText expectation sees only what the test's own calls wrote.
    footerText = "";
  }
  void TearDown() override {
    // The saved globals go back before the base teardown, the reverse of SetUp.
    saved_.restore();
    SketchStateTest::TearDown();
  }

  // useSudo defaults off, so only tests about the sudo prefix set it.
  static void setSlot(QuickActionSlotConfig& s, bool enabled, const char* label, const char* command,
                      bool useSudo = false) {
    s.enabled = enabled;
    s.label = label;
    s.command = command;
    s.useSudo = useSudo;
  }

private:
  // Snapshot of the globals the jobs and confirmation popup use; a default-constructed one is the
  // idle state, with null handles, cleared flags and empty texts.
  struct Jobs {
    TaskHandle_t modeHandle = nullptr, quickHandle = nullptr;
    bool modeRunning = false, modeDone = false, modeOk = false, modeEnable = false, modeDvswitch = false;
    bool quickRunning = false, quickDone = false, quickOk = false;
    std::string modeLabel, modeMessage, quickLabel, quickMessage;
    String confirmLabel;
    bool confirmEnable = false, confirmDvswitch = false, confirmOpen = false;

    // The fixed char buffers are copied into std::string, so their contents survive later writes
    // to the globals.
    static Jobs take() {
      Jobs j;
      j.modeHandle = modeToggleTaskHandle;
      j.quickHandle = quickActionTaskHandle;
      j.modeRunning = modeToggleTaskRunning;
      j.modeDone = modeToggleTaskDone;
      j.modeOk = modeToggleTaskOk;
      j.modeEnable = modeToggleTaskEnable;
      j.modeDvswitch = modeToggleTaskIsDvswitch;
      j.quickRunning = quickActionTaskRunning;
      j.quickDone = quickActionTaskDone;
      j.quickOk = quickActionTaskOk;
      j.modeLabel = modeToggleTaskLabel;
      j.modeMessage = modeToggleTaskMessage;
      j.quickLabel = quickActionTaskLabel;
      j.quickMessage = quickActionTaskMessage;
      j.confirmLabel = modeConfirmTargetLabel;
      j.confirmEnable = modeConfirmEnableRequested;
      j.confirmDvswitch = modeConfirmIsDvswitch;
      j.confirmOpen = modeConfirmPopupOpen;
      return j;
    }
    // strlcpy cuts each text to its buffer size and always terminates it, so an overlong saved
    // text is shortened rather than overrun.
    void restore() const {
      modeToggleTaskHandle = modeHandle;
      quickActionTaskHandle = quickHandle;
      modeToggleTaskRunning = modeRunning;
      modeToggleTaskDone = modeDone;
      modeToggleTaskOk = modeOk;
      modeToggleTaskEnable = modeEnable;
      modeToggleTaskIsDvswitch = modeDvswitch;
      quickActionTaskRunning = quickRunning;
      quickActionTaskDone = quickDone;
      quickActionTaskOk = quickOk;
      strlcpy(modeToggleTaskLabel, modeLabel.c_str(), sizeof modeToggleTaskLabel);
      strlcpy(modeToggleTaskMessage, modeMessage.c_str(), sizeof modeToggleTaskMessage);
      strlcpy(quickActionTaskLabel, quickLabel.c_str(), sizeof quickActionTaskLabel);
      strlcpy(quickActionTaskMessage, quickMessage.c_str(), sizeof quickActionTaskMessage);
      modeConfirmTargetLabel = confirmLabel;
      modeConfirmEnableRequested = confirmEnable;
      modeConfirmIsDvswitch = confirmDvswitch;
      modeConfirmPopupOpen = confirmOpen;
    }
  };
  // The globals as they were before this test, restored in TearDown.
  Jobs saved_;
};

// ---- Slots ----

TEST_F(RemoteActions, SlotQueriesFollowTheChosenGroup) {
  // Padding around the label is dropped, so slot 0 reports Reboot.
  setSlot(cfg.quickActions[0], true, "  Reboot  ", "sudo reboot");
  setSlot(cfg.quickActions[1], true, "   ", "uptime");     // blank label: not offered
  setSlot(cfg.quickActions[2], false, "Off", "uptime");    // disabled
  setSlot(cfg.quickActions[3], true, "No command", " \t");  // blank command
  setSlot(cfg.svxlinkActions[1], true, "TG 91", "echo 91");
  setSlot(cfg.dvswitchActions[3], true, "", "echo dv");

  struct Case {
    int slot;
    bool svx, dvs;
    bool configured;
    const char* label;
  };
  // Rows: slot, group flags, whether the slot counts as configured, and its shown label. A blank
  // label falls back to Action N for the hotspot group and Preset N for the others, with N counted
  // from 1. A disabled slot still shows its label. Slot 4 or beyond, including -1 and 255, shows
  // nothing.
  const Case cases[] = {
      {0, false, false, true, "Reboot"},
      {1, false, false, false, "Action 2"},
      {2, false, false, false, "Off"},
      {3, false, false, false, "No command"},
      {4, false, false, false, ""},
      {-1, false, false, false, ""},
      {255, false, false, false, ""},
      {0, true, false, false, "Preset 1"},
      {1, true, false, true, "TG 91"},
      {1, false, true, false, "Preset 2"},
      {3, false, true, false, "Preset 4"},
      {1, true, true, false, "Preset 2"},  // both flags: the DVSwitch slots
      {4, true, false, false, ""},
      {4, false, true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "slot " << c.slot << " svx " << c.svx << " dvs " << c.dvs);
    EXPECT_EQ(isQuickActionSlotConfigured(c.slot, c.svx, c.dvs), c.configured);
    EXPECT_EQ(quickActionSlotLabel(c.slot, c.svx, c.dvs), String(c.label));
  }
  // Every group offers four slots, whatever the flags.
  for (bool svx : {false, true}) {
    for (bool dvs : {false, true}) EXPECT_EQ(quickActionSlotLimit(svx, dvs), 4);
  }
  EXPECT_TRUE(hasConfiguredQuickActions(false, false));
  EXPECT_TRUE(hasConfiguredQuickActions(true, false));
  EXPECT_FALSE(hasConfiguredQuickActions(false, true));  // only a slot with a blank label
  EXPECT_FALSE(hasConfiguredQuickActions(true, true));
  // A label alone makes the DVSwitch group count. With both flags set, the DVSwitch group is the
  // one asked.
  setSlot(cfg.dvswitchActions[3], true, "DV", "echo dv");
  EXPECT_TRUE(hasConfiguredQuickActions(true, true));
}

// ---- Command builders ----

TEST_F(RemoteActions, QuickActionCommandKeepsEveryCommandWhole) {
  // Every HOSTILE text must come back as the single argument after /bin/sh -c. No entry starts or
  // ends with whitespace, so trimming the added padding returns the entry exactly.
  for (const char* hostile : HOSTILE) {
    const std::string raw = std::string("  ") + hostile + " \n";  // the slot's command is trimmed
    setSlot(cfg.quickActions[1], true, hostile, raw.c_str(), true);
    // A user other than root, with useSudo on, so the sudo words are expected in front.
    cfg.pistarSshUser = "pi-star";
    bool sudo = false;
    // On success the error text must stay as the caller left it.
    String err = "untouched";
    const String built = buildQuickActionRemoteCommand(1, false, false, sudo, &err);
    SCOPED_TRACE(built.str());
    EXPECT_EQ(shellWords(built.str()), concat(SUDO, {"/bin/sh", "-c", hostile}));
    EXPECT_TRUE(sudo);
    EXPECT_EQ(err, "untouched");
  }
}

TEST_F(RemoteActions, SudoPrefixFollowsTheSlotAndTheGroupsUser) {
  struct Case {
    bool svx, dvs;
    bool useSudo;
    const char* user;
    bool sudo;
  };
  // Rows: group flags, the slot's useSudo, that group's SSH user, and whether sudo is expected.
  // Sudo is added only when useSudo is on and the trimmed user is not exactly root. The match is
  // case-sensitive, so Root still gets sudo, and a blank user gets sudo too.
  const Case cases[] = {
      {false, false, true, "pi-star", true}, {false, false, true, "", true},     {false, false, true, "   ", true},
      {false, false, true, "root", false},   {false, false, true, " root\t", false}, {false, false, true, "Root", true},
      {false, false, false, "pi-star", false}, {true, false, true, "svxlink", true},  {true, false, true, "root", false},
      {false, true, true, "", true},         {false, true, true, "root", false},   {true, true, true, "dvs", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "svx " << c.svx << " dvs " << c.dvs << " sudo " << c.useSudo << " user '"
                                      << c.user << "'");
    // A fresh config per row, so a user set for one group cannot leak into the next row.
    cfg = AppConfig();
    // DVSwitch wins when both flags are set, matching the slot lookup above.
    QuickActionSlotConfig& slot = c.dvs ? cfg.dvswitchActions[2] : c.svx ? cfg.svxlinkActions[2] : cfg.quickActions[2];
    setSlot(slot, true, "L", "systemctl restart x", c.useSudo);
    (c.dvs ? cfg.dvswitchSshUser : c.svx ? cfg.svxlinkSshUser : cfg.pistarSshUser) = c.user;
    // Starting from the opposite value proves that the builder writes the flag.
    bool sudo = !c.sudo;
    const String built = buildQuickActionRemoteCommand(2, c.svx, c.dvs, sudo, nullptr);
    const Words plain = {"/bin/sh", "-c", "systemctl restart x"};
    EXPECT_EQ(shellWords(built.str()), c.sudo ? concat(SUDO, plain) : plain);
    EXPECT_EQ(sudo, c.sudo);
  }
}

// Refusal reasons are checked in this order: slot out of range, slot disabled, command blank after
// trimming. A blank label is no reason to refuse.
TEST_F(RemoteActions, QuickActionCommandRefusesBadSlotsWithAReason) {
  setSlot(cfg.quickActions[0], false, "Off", "uptime", true);
  setSlot(cfg.quickActions[1], true, "Blank", "  \n ", true);
  setSlot(cfg.quickActions[2], true, "", "uptime");  // a blank label still builds
  struct Case {
    uint8_t slot;
    const char* reason;
  };
  const Case cases[] = {{4, "Invalid quick action slot."},
                        {255, "Invalid quick action slot."},
                        {0, "Quick action is disabled."},
                        {1, "Quick action command is empty."},
                        {2, "keep"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.slot));
    bool sudo = true;
    String err = "keep";
    const String built = buildQuickActionRemoteCommand(c.slot, false, false, sudo, &err);
    EXPECT_EQ(err, c.reason);
    // A refusal returns an empty string and a build a non-empty one. The sudo flag is written
    // false in every row, including slot 2, whose useSudo is off.
    EXPECT_EQ(built.length() == 0, std::string(c.reason) != "keep");
    EXPECT_FALSE(sudo);
    EXPECT_EQ(buildQuickActionRemoteCommand(c.slot, false, false, sudo, nullptr), built);  // no reason wanted
  }
}

TEST_F(RemoteActions, PiStarModeSwitchIsTheToolWithQuotedArguments) {
  // The pistar backend runs the tool directly, with no shell script around it.
  cfg.backend = "pistar";
  struct Case {
    const char* label;
    bool enable;
    const char* user;
    Words words;
  };
  // The touch label DSTAR becomes the tool's module name D-Star. Here only a non-blank user other
  // than trimmed root gets the sudo words; a blank or all-space user runs the tool bare.
  const Case cases[] = {
      {"DMR", true, "pi-star", concat(SUDO, {PISTAR_TOOL, "DMR", "Enable"})},
      {"DSTAR", false, "pi-star", concat(SUDO, {PISTAR_TOOL, "D-Star", "Disable"})},
      {"NXDN", true, "", {PISTAR_TOOL, "NXDN", "Enable"}},  // no user: no sudo, unlike quick actions
      {"YSF", false, " root ", {PISTAR_TOOL, "YSF", "Disable"}},
      {"P25", true, "  ", {PISTAR_TOOL, "P25", "Enable"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    cfg.pistarSshUser = c.user;
    EXPECT_EQ(shellWords(buildHostModeManagerCommand(c.label, c.enable).str()), c.words);
  }
  // With root there is no sudo, so each list is just the tool, the module text and the action;
  // hostile text must stay one word.
  cfg.pistarSshUser = "root";
  for (const char* hostile : HOSTILE) {
    EXPECT_EQ(shellWords(buildHostModeManagerCommand(hostile, true).str()), Words({PISTAR_TOOL, hostile, "Enable"}));
  }
}

TEST_F(RemoteActions, ModeManagerTableLookups) {
  // The mode-manager path reported for the host is the Pi-Star tool.
  EXPECT_EQ(hostModeManagerPath(), String(PISTAR_TOOL.c_str()));
  EXPECT_EQ(hostModeManagerAction(true), "Enable");
  EXPECT_EQ(hostModeManagerAction(false), "Disable");
  const char* const modules[][2] = {{"DSTAR", "D-Star"}, {"DMR", "DMR"}, {"YSF", "YSF"},
                                    {"P25", "P25"},      {"NXDN", "NXDN"}};
  // Touch labels map to the tool's module names; only DSTAR changes spelling.
  for (const auto& m : modules) EXPECT_EQ(hostModeManagerModuleNameFromTouchLabel(m[0]), m[1]);
  // Module names map to gateway service stems: D-Star uses ircddb and POCSAG uses dapnet. M17 and
  // an empty name have none, and such a mode gets no systemctl calls in the WPSD script below.
  const char* const services[][2] = {{"D-Star", "ircddb"}, {"DMR", "dmr"},       {"YSF", "ysf"}, {"P25", "p25"},
                                     {"NXDN", "nxdn"},     {"POCSAG", "dapnet"}, {"M17", ""},    {"", ""}};
  for (const auto& s : services) EXPECT_EQ(wpsdGatewayServiceNameFromModuleName(s[0]), s[1]) << s[0];
}

TEST_F(RemoteActions, WpsdModeSwitchWrapsTheGatewayAndWatchdogAroundTheTool) {
  // The WPSD backend wraps the tool in a shell script that sudo runs through /bin/sh -c.
  cfg.backend = "WPSD";
  cfg.pistarSshUser = "pi-star";
  // Each systemctl call discards its output and ends in || true, so a failing unit cannot stop the
  // script.
  const Words silent = {">", "/dev/null", "2", ">&", "1", "||", "true"};
  const Words stopDstar = concat({"systemctl", "stop", "ircddbgateway.timer", "ircddbgateway.service",
                                  "pistar-watchdog.timer", "pistar-watchdog.service"},
                                 silent);
  const Words startDstar = concat({"systemctl", "start", "ircddbgateway.timer", "ircddbgateway.service"}, silent);
  const Words watchdog = concat({"if", "!", "ls", "/etc/*_paused", ">", "/dev/null", "2", ">&", "1", ";", "then",
                                 "systemctl", "start", "pistar-watchdog.timer", "pistar-watchdog.service"},
                                concat(silent, {";", "fi"}));
  for (bool enable : {false, true}) {
    SCOPED_TRACE(enable);
    const Words outer = shellWords(buildHostModeManagerCommand("DSTAR", enable).str());
    // Seven words: the four sudo words, /bin/sh, -c, and the whole script as one word.
    ASSERT_EQ(outer.size(), 7u);
    EXPECT_EQ(Words(outer.begin(), outer.begin() + 6), concat(SUDO, {"/bin/sh", "-c"}));
    const std::string& script = outer[6];
    EXPECT_TRUE(shellSyntaxOk(script)) << script;
    const Words tokens = shlexTokens(script);
    const char* action = enable ? "Enable" : "Disable";
    // The script runs the Pi-Star tool if it is executable, else the WPSD tool, and otherwise
    // prints a message and exits with 127.
    const long pistar = findSequence(tokens, {"if", "[", "-x", PISTAR_TOOL, "]", ";", "then", PISTAR_TOOL, "D-Star",
                                              action, ";"});
    const long wpsd = findSequence(tokens, {"elif", "[", "-x", WPSD_TOOL, "]", ";", "then", WPSD_TOOL, "D-Star", action,
                                            ";", "else", "echo", "No WPSD/Pi-Star mode manager tool found", ";", "exit",
                                            "127", ";", "fi"});
    ASSERT_GE(pistar, 0) << script;
    EXPECT_GT(wpsd, pistar);
    // Enabling runs the tool first, then starts the gateway, then the watchdog. Disabling stops
    // the gateway and the watchdog together before the tool runs, so the watchdog units sit at
    // tokens 4 and 5, after systemctl stop and the two gateway units.
    if (enable) {
      EXPECT_EQ(findSequence(tokens, stopDstar), -1);
      const long start = findSequence(tokens, startDstar);
      EXPECT_GT(start, wpsd);
      EXPECT_GT(findSequence(tokens, watchdog), start);
    } else {
      EXPECT_EQ(findSequence(tokens, stopDstar), 0);
      EXPECT_EQ(findSequence(tokens, startDstar), -1);
      EXPECT_EQ(findSequence(tokens, {"pistar-watchdog.timer", "pistar-watchdog.service", ">"}), 4);
    }
  }

  // A mode without a gateway runs the tool alone; a hostile module name stays one word at both levels.
  cfg.pistarSshUser = "root";
  // Root drops the sudo words, so the outer list is /bin/sh, -c and the script. None of these
  // modules has a gateway service, so no systemctl may appear.
  for (const char* module : {"M17", "'; systemctl stop everything; '", "$(echo BROKEN)", "a\nb"}) {
    SCOPED_TRACE(module);
    const Words outer = shellWords(buildWpsdModeManagerShellCommand(module, "Enable", true).str());
    ASSERT_EQ(outer.size(), 3u);
    EXPECT_TRUE(shellSyntaxOk(outer[2]));
    const Words tokens = shlexTokens(outer[2]);
    EXPECT_EQ(tokens.front(), "if");
    EXPECT_EQ(std::count(tokens.begin(), tokens.end(), std::string("systemctl")), 0);
    EXPECT_GE(findSequence(tokens, {PISTAR_TOOL, module, "Enable", ";", "elif"}), 0);
    EXPECT_GE(findSequence(tokens, {WPSD_TOOL, module, "Enable", ";", "else"}), 0);
  }
}

TEST_F(RemoteActions, DvswitchModeCommandQuotesScriptAndMode) {
  struct Case {
    const char* label;
    const char* script;
    const char* user;
    bool sudo;
    const char* mode;
    const char* scriptWord;
  };
  // Rows: touch label, configured script, SSH user, expected sudo, expected mode word and expected
  // script word. The label is trimmed and upper-cased, and D-STAR or d-star becomes DSTAR. A blank
  // script falls back to /opt/MMDVM_Bridge/dvswitch.sh, and a padded one is trimmed. Sudo follows
  // the trimmed-root rule, and a blank user gets sudo.
  const Case cases[] = {
      {"D-STAR", "/opt/MMDVM_Bridge/dvswitch.sh", "root", false, "DSTAR", "/opt/MMDVM_Bridge/dvswitch.sh"},
      {" d-star ", "", "root", false, "DSTAR", "/opt/MMDVM_Bridge/dvswitch.sh"},
      {"nxdn", "  \t", "dvs", true, "NXDN", "/opt/MMDVM_Bridge/dvswitch.sh"},
      {"DMR", " /home/me/my switch's.sh ", "", true, "DMR", "/home/me/my switch's.sh"},
      {"YSF", "$(echo BROKEN)", " root ", false, "YSF", "$(echo BROKEN)"},
      {"`echo broken`; ECHO", "/x.sh", "Root", true, "`ECHO BROKEN`; ECHO", "/x.sh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    cfg.dvswitchSwitchScript = c.script;
    cfg.dvswitchSshUser = c.user;
    bool sudo = !c.sudo;
    // The mode word is quoted too: the backquoted row must come back as one upper-cased word, not
    // run.
    const Words words = shellWords(buildDvswitchModeCommand(c.label, sudo).str());
    const Words plain = {c.scriptWord, "mode", c.mode};
    EXPECT_EQ(words, c.sudo ? concat(SUDO, plain) : plain);
    EXPECT_EQ(sudo, c.sudo);
  }
}

// ---- Mode buttons and confirmation ----

TEST_F(RemoteActions, ModeButtonHitBoxesIncludeOnlyTheirLeftAndTopEdges) {
  struct Case {
    int x, y;
    const char* label;  // null: no button
  };
  // Rows: tap point and the button it should hit. DMR covers x 25 to 199 and y 76 to 115, so x 200
  // and y 75 miss. DSTAR starts at x 215, leaving 200 to 214 empty. Rows are 40 px tall with an 8
  // px gap: y 116 to 123 hits nothing, YSF starts at 124, P25 ends at 163, and NXDN spans 172 to
  // 211. Extreme coordinates must not wrap into a hit.
  const Case cases[] = {
      {25, 76, "DMR"},     {199, 76, "DMR"},    {199, 115, "DMR"},  {200, 76, nullptr},  {24, 76, nullptr},
      {25, 75, nullptr},   {214, 100, nullptr}, {215, 76, "DSTAR"}, {389, 115, "DSTAR"}, {390, 100, nullptr},
      {100, 116, nullptr}, {100, 123, nullptr}, {100, 124, "YSF"},  {300, 163, "P25"},   {300, 164, nullptr},
      {300, 171, nullptr}, {25, 172, "NXDN"},   {199, 211, "NXDN"}, {25, 212, nullptr},  {300, 190, nullptr},
      {0, 0, nullptr},     {799, 479, nullptr}, {-1, -1, nullptr},  {INT_MIN, INT_MIN, nullptr},
      {INT_MAX, INT_MAX, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    // A miss must leave the label as given; only a hit writes it.
    String label = "unchanged";
    EXPECT_EQ(liveModeButtonTouchHit(c.x, c.y, label), c.label != nullptr);
    EXPECT_EQ(label, c.label ? c.label : "unchanged");
  }
}

using RemoteActionsOnThePage = UiFrameTest;

// The drawn panels end exactly where the hit boxes end: across each edge
// (beside the centred label, past the rounded corners) the panel starts and
// stops on the same pixel as the box.
TEST_F(RemoteActionsOnThePage, DrawnModeButtonsMatchTheirHitBoxes) {
  // The MMDVM source is selected before drawing, so the page shows the mode buttons checked below.
  currentWatchSource = WATCH_MMDVM;
  drawLivePage();
  // A pixel counts as panel when it is neither the theme background nor kUntouched.
  const auto onPanel = [](int x, int y) { return !pixelIs(x, y, theme.bg) && !pixelIs(x, y, kUntouched); };
  const auto hits = [](int x, int y, const char* expected) {
    String label;
    return liveModeButtonTouchHit(x, y, label) && label == expected;
  };
  for (const LiveModeButton& b : LIVE_MODE_BUTTONS) {
    SCOPED_TRACE(b.label);
    // Edges are probed on the vertical middle and 30 px in from the left, clear of the centred
    // label and the rounded corners.
    const int midY = b.y + b.h / 2;
    const int sideX = b.x + 30;
    // Twelve offsets, -6 to 5, straddle each edge. The pixel just inside must both draw and hit;
    // the pixel just outside must do neither.
    for (int d = -6; d < 6; ++d) {
      for (int x : {b.x + d, b.x + b.w + d}) EXPECT_EQ(onPanel(x, midY), hits(x, midY, b.label)) << "x " << x;
      for (int y : {b.y + d, b.y + b.h + d}) EXPECT_EQ(onPanel(sideX, y), hits(sideX, y, b.label)) << "y " << y;
    }
    // The border sits on the first and last columns, so b.w counts the drawn columns and b.x + b.w
    // is the first column outside.
    EXPECT_TRUE(pixelIs(b.x, midY, theme.border));
    EXPECT_TRUE(pixelIs(b.x + b.w - 1, midY, theme.border));
  }
  // POCSAG is drawn but takes no taps.
  String label = "none";
  EXPECT_TRUE(pixelIs(LIVE_POCSAG_BUTTON_X, LIVE_POCSAG_BUTTON_Y + 20, theme.border));
  EXPECT_FALSE(liveModeButtonTouchHit(LIVE_POCSAG_BUTTON_X, LIVE_POCSAG_BUTTON_Y + 20, label));
}

TEST_F(RemoteActions, ConfirmPopupLayoutIsTheCentredPanelWithTwoButtons) {
  int v[12];
  getModeConfirmPopupLayout(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]);
  // The numbers fit a 600 by 224 panel at x 100, y 128: 100 px is left on each side of 800, and
  // 128 above and below within 480. The two buttons are 210 by 56 at y 260, start 55 px in from
  // each panel side, and have a 70 px gap between them, from 365 to 435.
  const int expected[12] = {100, 128, 600, 224, 155, 260, 210, 56, 435, 260, 210, 56};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(v[i], expected[i]) << i;
}

TEST_F(RemoteActions, OpeningTheConfirmationChecksSettingsAndModeState) {
  struct Case {
    bool dvswitch;
    bool touchSsh, dvSsh;
    const char* script;
    bool known, enabled;
    const char* label;
    const char* footer;  // "" when the popup opens
    bool enableRequested;
  };
  // Rows: group, touch and DVSwitch SSH switches, switch script, each mode's known and enabled
  // state, tapped label, expected footer (empty when the popup opens) and the action it should
  // offer. The hotspot path needs only touch SSH. The DVSwitch path needs DVSwitch SSH, then a
  // non-blank script, then a known state. POCSAG is refused as unknown even with every mode known.
  // A hotspot tap offers the opposite of the current state; a DVSwitch tap offers enabling and
  // refuses the mode already active.
  const Case cases[] = {
      {false, true, false, "", true, true, "DMR", "", false},
      {false, true, false, "", true, false, "NXDN", "", true},
      {false, false, true, "/s.sh", true, true, "DMR", "Enable touch SSH mode control in the config page first.", false},
      {false, true, false, "", false, false, "YSF", "Cannot change YSF because its current state is unknown.", false},
      {false, true, false, "", true, true, "POCSAG", "Cannot change POCSAG because its current state is unknown.",
       false},
      {true, false, false, "/s.sh", true, false, "P25", "Enable DVSwitch SSH control in the DVSwitch page first.",
       false},
      {true, false, true, " \t", true, false, "P25", "Configure the DVSwitch switch script first.", false},
      {true, false, true, "/s.sh", false, false, "P25", "Cannot change P25 because its current state is unknown.",
       false},
      {true, false, true, "/s.sh", true, true, "DSTAR", "DSTAR is already the active DVSwitch mode.", false},
      {true, false, true, "/s.sh", true, false, "DSTAR", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.label << " dvswitch " << c.dvswitch << " known " << c.known);
    cfg.touchModeSshEnabled = c.touchSsh;
    cfg.dvswitchSshEnabled = c.dvSsh;
    cfg.dvswitchSwitchScript = c.script;
    // Every mode gets the same state, so the row's flags apply to whatever label it names.
    for (ModeStatus* m : {&modeDMR, &modeDSTAR, &modeYSF, &modeP25, &modeNXDN, &modePOCSAG}) {
      m->known = c.known;
      m->enabled = c.enabled;
    }
    footerText = "";
    uiDirty = false;
    modeConfirmPopupOpen = false;
    modeConfirmTargetLabel = "";
    // These are set to the opposite of the expected values, so an opened popup must write them.
    modeConfirmEnableRequested = !c.enableRequested;
    modeConfirmIsDvswitch = !c.dvswitch;
    openModeConfirmPopup(c.label, c.dvswitch);
    EXPECT_EQ(footerText, c.footer);
    const bool opens = std::strlen(c.footer) == 0;
    EXPECT_EQ(modeConfirmPopupOpen, opens);
    if (opens) {
      EXPECT_EQ(modeConfirmTargetLabel, c.label);
      EXPECT_EQ(modeConfirmEnableRequested, c.enableRequested);
      EXPECT_EQ(modeConfirmIsDvswitch, c.dvswitch);
      EXPECT_TRUE(uiDirty);
    } else {
      // A refusal leaves the target label empty.
      EXPECT_EQ(modeConfirmTargetLabel, "");
    }
  }
}

// ---- Jobs ----

TEST_F(RemoteActions, ModeSwitchStartFailsAndLeavesTheJobIdle) {
  const String longLabel = "ABCDEFGHIJKLMNOPQRST";  // 20 characters; the job keeps 15
  for (bool dvswitch : {false, true}) {
    SCOPED_TRACE(dvswitch);
    // A stale message and stale done and ok flags show that a failed start clears them.
    strlcpy(modeToggleTaskMessage, "old", sizeof modeToggleTaskMessage);
    modeToggleTaskDone = true;
    modeToggleTaskOk = true;
    footerText = "";
    // The job cannot start on this build, yet its label (cut to 15 characters), enable flag and
    // group are recorded, while running, done, ok and the handle end cleared.
    EXPECT_FALSE(startModeToggleTask(longLabel, true, dvswitch));
    EXPECT_EQ(footerText, "Could not start SSH task.");
    EXPECT_FALSE(modeToggleTaskRunning);
    EXPECT_FALSE(modeToggleTaskDone);
    EXPECT_FALSE(modeToggleTaskOk);
    EXPECT_TRUE(modeToggleTaskEnable);
    EXPECT_EQ(modeToggleTaskIsDvswitch, dvswitch);
    EXPECT_STREQ(modeToggleTaskLabel, "ABCDEFGHIJKLMNO");
    EXPECT_STREQ(modeToggleTaskMessage, "");
    EXPECT_EQ(modeToggleTaskHandle, nullptr);
  }

  // A switch that still runs refuses the next one and changes nothing.
  modeToggleTaskRunning = true;
  // The busy check comes first: the label is not overwritten with YSF, and the running flag stays
  // set.
  strlcpy(modeToggleTaskLabel, "DMR", sizeof modeToggleTaskLabel);
  EXPECT_FALSE(startModeToggleTask("YSF", false, false));
  EXPECT_EQ(footerText, "Wait for the current SSH action to finish.");
  EXPECT_TRUE(modeToggleTaskRunning);
  EXPECT_STREQ(modeToggleTaskLabel, "DMR");
}

// A tap's answer stays readable: the next poll's routine text waits behind it.
TEST_F(RemoteActions, ATapsAnswerOutlastsThePollsRoutineText) {
  // Each tap is a plain function that must leave its answer in the footer.
  struct Case {
    const char* name;
    void (*tap)();
    const char* answer;
  } cases[] = {
      {"mode switch cannot start", [] { startModeToggleTask("DMR", false, false); }, "Could not start SSH task."},
      {"quick action cannot start",
       [] {
         cfg.pistarHost = "127.0.0.1";
         setSlot(cfg.quickActions[0], true, "Reboot", "sudo reboot");
         startQuickActionTask(0, false, false);
       },
       "Could not start SSH task."},
      {"mode control off",
       [] {
         cfg.touchModeSshEnabled = false;
         openModeConfirmPopup("DMR", false);
       },
       "Enable touch SSH mode control in the config page first."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Any hold from the previous row ends before this row starts.
    endTapFooterHold();
    // The clock starts 2048 ms before the 32-bit count wraps, so a hold longer than that must be
    // timed across the wrap.
    testClockSet(0xFFFFF800u);
    footerText = "Updated from pi-star";
    c.tap();
    ASSERT_EQ(footerText, c.answer);
    testClockAdvance(800);
    // A poll update passed with true arrives 800 ms in and must not replace the answer yet.
    setFooterText("Updated from pi-star", true);
    releaseHeldFooterText();
    EXPECT_EQ(footerText, c.answer);
    // Once a full TAP_FOOTER_HOLD_MS has passed since the tap, release shows the held update.
    testClockAdvance(TAP_FOOTER_HOLD_MS - 800);
    releaseHeldFooterText();
    EXPECT_EQ(footerText, "Updated from pi-star");
  }
}

TEST_F(RemoteActions, QuickActionStartChecksThenFailsToStart) {
  cfg.touchModeSshEnabled = true;
  cfg.pistarHost = "127.0.0.1";
  // The job keeps only the first 31 characters of this label.
  setSlot(cfg.quickActions[0], true, "A label far longer than thirty-one characters", "uptime");
  // A blank label makes start refuse this slot as empty.
  setSlot(cfg.quickActions[1], true, "", "uptime");
  setSlot(cfg.svxlinkActions[2], true, "Svx", "echo");

  struct Case {
    uint8_t slot;
    bool svx, dvs;
    bool modeRunning, quickRunning;
    const char* footer;
    const char* label;  // the job's label afterwards
  };
  // Rows: slot, group, which job is already running, expected footer, and the job's label
  // afterwards. Only rows that pass every check reach the start attempt and record the label; the
  // rest keep before. An empty preset covers a blank label, slot 7 and an unset DVSwitch slot.
  // Either job running blocks a quick action.
  const Case cases[] = {
      {0, false, false, false, false, "Could not start SSH task.", "A label far longer than thirty-"},
      {2, true, false, false, false, "Could not start SSH task.", "Svx"},
      {1, false, false, false, false, "Preset slot is empty.", "before"},
      {7, false, false, false, false, "Preset slot is empty.", "before"},
      {2, false, true, false, false, "Preset slot is empty.", "before"},
      {0, false, false, true, false, "Wait for the current SSH action to finish.", "before"},
      {0, false, false, false, true, "Wait for the current SSH action to finish.", "before"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.slot) << " " << c.footer);
    modeToggleTaskRunning = c.modeRunning;
    quickActionTaskRunning = c.quickRunning;
    quickActionTaskDone = false;
    strlcpy(quickActionTaskLabel, "before", sizeof quickActionTaskLabel);
    footerText = "";
    EXPECT_FALSE(startQuickActionTask(c.slot, c.svx, c.dvs));
    EXPECT_EQ(footerText, c.footer);
    EXPECT_STREQ(quickActionTaskLabel, c.label);
    // A refusal leaves another job's running flag as the row set it, and a failed start leaves it
    // false.
    EXPECT_EQ(quickActionTaskRunning, c.quickRunning);
    EXPECT_FALSE(quickActionTaskDone);
    EXPECT_EQ(quickActionTaskHandle, nullptr);
  }
}

TEST_F(RemoteActions, ModeSwitchJobReportsTheMissingSshClient) {
  // DMR is known and enabled, to show that a failed disable does not change it.
  modeDMR = {true, true};
  ModeToggleTaskArgs* args = new ModeToggleTaskArgs;
  args->label = "DMR";
  args->enable = false;
  modeToggleTaskRunning = true;
  modeToggleTaskEntry(args);  // frees the block
  // The entry marks the job done and stopped with the no-SSH message; only the result step reaches
  // the footer.
  EXPECT_TRUE(modeToggleTaskDone);
  EXPECT_FALSE(modeToggleTaskRunning);
  EXPECT_FALSE(modeToggleTaskOk);
  EXPECT_STREQ(modeToggleTaskMessage, "SSH mode control is not compiled into this build.");

  uiDirty = false;
  // Processing consumes the result once: done goes false, the footer shows label, action and
  // message clipped with a trailing ~, and the page is marked dirty.
  processModeToggleTaskResult();
  EXPECT_FALSE(modeToggleTaskDone);
  EXPECT_EQ(footerText, "DMR disable failed: SSH mode control is not compiled into t~");
  EXPECT_TRUE(uiDirty);
  EXPECT_TRUE(modeDMR.known && modeDMR.enabled);
  // lastPoll stays 1234: a failed switch does not zero it as a DVSwitch success does.
  EXPECT_EQ(lastPoll, 1234u);

  // Nothing waits: nothing changes.
  footerText = "";
  processModeToggleTaskResult();
  EXPECT_EQ(footerText, "");

  modeToggleTaskEntry(nullptr);  // no block: empty label, disable
  processModeToggleTaskResult();
  // The message is cut at the same t~ with or without a label in front.
  EXPECT_EQ(footerText, " disable failed: SSH mode control is not compiled into t~");
}

TEST_F(RemoteActions, SuccessfulModeSwitchResultsUpdateTheModes) {
  // Only a runner that succeeds reaches these branches; the job's globals stand in for it.
  for (ModeStatus* m : {&modeDMR, &modeDSTAR, &modeYSF, &modeP25, &modeNXDN, &modePOCSAG}) *m = {false, true};
  // All modes start unknown but enabled, so the DVSwitch success must both mark them known and
  // clear enabled on all but the target.
  strlcpy(modeToggleTaskLabel, "YSF", sizeof modeToggleTaskLabel);
  strlcpy(modeToggleTaskMessage, "DVSwitch changed to YSF.", sizeof modeToggleTaskMessage);
  modeToggleTaskIsDvswitch = true;
  modeToggleTaskOk = true;
  modeToggleTaskDone = true;
  // A DVSwitch success makes the modes exclusive: the others known and off, YSF known and on. It
  // also zeroes lastPoll, clears nextFetchHeard and shows the job message.
  processModeToggleTaskResult();
  for (ModeStatus* m : {&modeDMR, &modeDSTAR, &modeP25, &modeNXDN, &modePOCSAG}) {
    EXPECT_TRUE(m->known);
    EXPECT_FALSE(m->enabled);
  }
  EXPECT_TRUE(modeYSF.known && modeYSF.enabled);
  EXPECT_EQ(lastPoll, 0u);
  EXPECT_FALSE(nextFetchHeard);
  EXPECT_EQ(footerText, "DVSwitch changed to YSF.");

  lastPoll = 1234;
  nextFetchHeard = true;
  modeNXDN = {false, false};
  strlcpy(modeToggleTaskLabel, "NXDN", sizeof modeToggleTaskLabel);
  strlcpy(modeToggleTaskMessage, "NXDN enabled via SSH.", sizeof modeToggleTaskMessage);
  modeToggleTaskIsDvswitch = false;
  modeToggleTaskEnable = true;
  modeToggleTaskDone = true;
  // A hotspot success sets only the target known and enabled. lastPoll keeps 1234 while
  // nextFetchHeard is still cleared.
  processModeToggleTaskResult();
  EXPECT_TRUE(modeNXDN.known && modeNXDN.enabled);
  EXPECT_FALSE(modeDMR.enabled);
  EXPECT_EQ(lastPoll, 1234u);
  EXPECT_FALSE(nextFetchHeard);
  EXPECT_EQ(footerText, "NXDN enabled via SSH.");
}

TEST_F(RemoteActions, RunNowChecksTheGroupThenFailsWithoutSsh) {
  struct Case {
    const char* what;
    bool svx, dvs;
    uint8_t slot;
    void (*setup)();
    const char* message;
  };
  // Rows follow each group's check order. Hotspot: SSH on, host set, then the slot's own reasons.
  // SVXLink: enabled with host, then its SSH switch. DVSwitch: enabled with host, then SSH, then
  // the slot. With both flags set the DVSwitch checks apply even when SVXLink is on. A slot that
  // passes fails on this build with its label, or the fallback, in front.
  const Case cases[] = {
      {"hotspot ssh off", false, false, 0, [] {}, "Enable SSH remote control in the config page first."},
      {"hotspot no host", false, false, 0, [] { cfg.touchModeSshEnabled = true; }, "Missing hotspot host."},
      {"hotspot ready", false, false, 0,
       [] {
         cfg.touchModeSshEnabled = true;
         cfg.pistarHost = "127.0.0.1";
         cfg.quickActions[0] = {true, true, "Reboot hotspot", "sudo reboot"};
       },
       "Reboot hotspot failed: SSH remote control is not compiled into this build."},
      {"blank label", false, false, 1,
       [] {
         cfg.touchModeSshEnabled = true;
         cfg.pistarHost = "127.0.0.1";
         cfg.quickActions[1] = {true, false, " ", "uptime"};
       },
       "Action 2 failed: SSH remote control is not compiled into this build."},
      {"disabled slot", false, false, 2,
       [] {
         cfg.touchModeSshEnabled = true;
         cfg.pistarHost = "127.0.0.1";
       },
       "Quick action is disabled."},
      {"bad slot", false, false, 9,
       [] {
         cfg.touchModeSshEnabled = true;
         cfg.pistarHost = "127.0.0.1";
       },
       "Invalid quick action slot."},
      {"svx off", true, false, 0, [] {}, "Enable SVXLink and set its host first."},
      {"svx ssh off", true, false, 0,
       [] {
         cfg.svxlinkEnabled = true;
         cfg.svxlinkHost = "127.0.0.1";
       },
       "Enable SVXLink SSH in the SVXLink page first."},
      {"svx ready", true, false, 3,
       [] {
         cfg.svxlinkEnabled = true;
         cfg.svxlinkSshEnabled = true;
         cfg.svxlinkHost = "127.0.0.1";
         cfg.svxlinkActions[3] = {true, false, "", "echo"};
       },
       "Preset 4 failed: SSH remote control is not compiled into this build."},
      {"dvs off", true, true, 0, [] { cfg.svxlinkEnabled = true; }, "Enable DVSwitch and set its host first."},
      {"dvs ssh off", false, true, 0,
       [] {
         cfg.dvswitchEnabled = true;
         cfg.dvswitchHost = "127.0.0.1";
       },
       "Enable DVSwitch SSH in the DVSwitch page first."},
      {"dvs empty command", false, true, 0,
       [] {
         cfg.dvswitchEnabled = true;
         cfg.dvswitchSshEnabled = true;
         cfg.dvswitchHost = "127.0.0.1";
         cfg.dvswitchActions[0] = {true, false, "x", "  "};
       },
       "Quick action command is empty."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row starts from a default config before its setup.
    cfg = AppConfig();
    c.setup();
    String message = "before";
    EXPECT_FALSE(runQuickActionSlotNow(c.slot, &message, c.svx, c.dvs));
    EXPECT_EQ(message, c.message);
    // A null message pointer is allowed and gives the same result.
    EXPECT_FALSE(runQuickActionSlotNow(c.slot, nullptr, c.svx, c.dvs));
    // Neither refusal nor failure touches lastPoll or nextFetchHeard.
    EXPECT_EQ(lastPoll, 1234u);
    EXPECT_TRUE(nextFetchHeard);
  }
}

TEST_F(RemoteActions, QuickActionJobResultReachesTheFooterClipped) {
  cfg.touchModeSshEnabled = true;
  cfg.pistarHost = "127.0.0.1";
  cfg.quickActions[0] = {true, false, "Reboot hotspot", "sudo reboot"};
  QuickActionTaskArgs* args = new QuickActionTaskArgs;
  args->slot = 0;
  quickActionTaskRunning = true;
  // The entry runs here in the caller, taking the label and the failure message from hotspot slot
  // 0.
  quickActionTaskEntry(args);
  EXPECT_TRUE(quickActionTaskDone);
  EXPECT_FALSE(quickActionTaskRunning);
  EXPECT_FALSE(quickActionTaskOk);
  EXPECT_STREQ(quickActionTaskLabel, "Reboot hotspot");
  EXPECT_STREQ(quickActionTaskMessage, "Reboot hotspot failed: SSH remote control is not compiled into this build.");
  uiDirty = false;
  processQuickActionTaskResult();
  EXPECT_FALSE(quickActionTaskDone);
  // The footer clips the job message shorter, ending in ~.
  EXPECT_EQ(footerText, "Reboot hotspot failed: SSH remote control i~");
  EXPECT_TRUE(uiDirty);

  quickActionTaskEntry(nullptr);  // no block: slot 255
  processQuickActionTaskResult();
  EXPECT_EQ(footerText, "Invalid quick action slot.");

  // An empty outcome text gets a plain one.
  for (bool ok : {true, false}) {
    strlcpy(quickActionTaskLabel, "Reboot", sizeof quickActionTaskLabel);
    quickActionTaskMessage[0] = '\0';
    quickActionTaskOk = ok;
    quickActionTaskDone = true;
    processQuickActionTaskResult();
    // The fallback is the label followed by completed. or failed., chosen by the ok flag.
    EXPECT_EQ(footerText, ok ? "Reboot completed." : "Reboot failed.");
  }
}

TEST_F(RemoteActions, ImmediateHotspotModeSwitchFailsAndKeepsTheMode) {
  modeP25 = {true, false};
  // The immediate path fails on this build with the same footer as the job path and leaves P25
  // disabled; nextFetchHeard stays true.
  EXPECT_FALSE(toggleHotspotModeOverSsh("P25", true));
  EXPECT_EQ(footerText, "P25 enable failed: SSH mode control is not compiled into t~");
  EXPECT_FALSE(modeP25.enabled);
  EXPECT_TRUE(nextFetchHeard);
}

}  // namespace
