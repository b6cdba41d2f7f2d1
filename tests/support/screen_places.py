"""What the program tests share of the program's outside: the paths at which
the fixture server stands in for each service, and the places of the 800 x 480
window that every page, or every watch page, keeps in the same spot."""

# The services' paths on the fixture server.
HEARD_PATH = "/api/last_heard.php"
STATUS_PATH = "/mmdvmhost/repeaterinfo.php"
WEATHER_PATH = "/data/2.5/weather"
FORECAST_PATH = "/data/2.5/forecast"
SOLAR_PATH = "/solarxml.php"

# Tap points: the middle of each header tab; REFRESH on a watch page; MMDVM and
# WEATHER in the watch-source popup.
TABS = [(82, 36), (227, 36), (372, 36), (517, 36)]
REFRESH = (652, 110)
CHOOSE_MMDVM = (272, 262)
CHOOSE_WEATHER = (527, 262)

# Screen regions: a page's title, the footer, the watch-source popup's title,
# the ACTIONS button of the MMDVM live page; on the weather and solar pages
# the status line, the current temperature, the waiting panel's headline and
# its hint, and the forecast page's waiting hint.
TITLE = (20, 80, 760, 60)
FOOTER = (0, 444, 800, 36)
POPUP_TITLE = (90, 150, 620, 40)
ACTIONS = (300, 380, 200, 48)
STATUS_LINE = (40, 120, 510, 26)
TEMPERATURE = (250, 196, 490, 30)
WAITING = (40, 200, 720, 34)
WAITING_HINT = (40, 252, 720, 28)
FORECAST_HINT = (40, 260, 720, 28)
