#!/usr/bin/env bash
# Renders docs/screenshot.png: four notes, one of each colour, one pinned and one due, side by side on
# a private X display. xcompmgr composites the windows so that the cards' rounded corners show the
# desktop behind them (without a compositor they are black).
#
#   docs/make_screenshot.sh [build directory, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
pellora=$(realpath "${1:-build}")/pellora
output=docs/screenshot.png
[ -x "$pellora" ] || { echo "make_screenshot: $pellora is missing: build it first" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# wait_for SECONDS WHAT COMMAND...: runs COMMAND until it succeeds, failing after SECONDS.
wait_for() {
  local deadline=$((SECONDS + $1)) what=$2
  shift 2
  until "$@"; do
    if ((SECONDS >= deadline)); then
      echo "make_screenshot: no $what within the deadline" >&2
      exit 1
    fi
    sleep 0.1
  done
}

# The colour of one screen pixel as #RRGGBB.
pixel() { import -window root -crop "1x1+$1+$2" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | head -n 1; }
pixel_is() { [ "$(pixel "$1" "$2")" = "$3" ]; }

Xvfb -displayfd 3 -screen 0 1600x900x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for 20 "X display" test -s "$work/display"
DISPLAY=":$(cat "$work/display")"
export DISPLAY

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for 20 "window manager" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'

# The compositor paints the desktop from the root pixmap property: give it a slate colour.
/usr/bin/python3 -c '
from Xlib import X, Xatom, display
connection = display.Display()
screen = connection.screen()
pixmap = screen.root.create_pixmap(1, 1, screen.root_depth)
pixmap.fill_rectangle(pixmap.create_gc(foreground=0x5d6f7f), 0, 0, 1, 1)
screen.root.change_property(connection.intern_atom("_XROOTPMAP_ID"), Xatom.PIXMAP, 32, [pixmap.id])
connection.set_close_down_mode(X.RetainPermanent)
connection.close()'
xcompmgr >"$work/xcompmgr.log" 2>&1 &
pids+=($!)

# A session bus of its own without service activation, so that nothing else starts behind it.
mkdir "$work/bus"
cat >"$work/bus.conf" <<EOF
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=4 4>"$work/bus.address" >"$work/bus.log" 2>&1 &
pids+=($!)
wait_for 20 "session bus" test -s "$work/bus.address"
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus.address")
export DBUS_SESSION_BUS_ADDRESS

# Four 320 by 250 notes, 24 px apart, each a little higher or lower than its neighbour.
now=$(date +%s%3N)
due=$((now - 20 * 60 * 1000))
card() { # id colour x y pinned reminderAt reminderFiredAt content
  printf '{"id": "%s", "color": "%s", "x": %d.0, "y": %d.0, "width": 320.0, "height": 250.0, "pinned": %s,
    "hidden": false, "completed": false, "reminderAt": %s, "reminderFiredAt": %s,
    "createdAt": %d, "updatedAt": %d, "content": "%s"}' "$1" "$2" "$3" "$4" "$5" "$6" "$7" "$now" "$now" "$8"
}
data="$work/home/.local/share/app.pellora.notes"
mkdir -p "$data" "$work/runtime"
chmod 700 "$work/runtime"
{
  echo '{"notes": ['
  card groceries yellow 40 60 false null null '周末采购\n· 牛奶、鸡蛋、番茄\n· Coffee beans\n· 给阳台的花买土'
  echo ,
  card release mint 384 84 true null null 'Release checklist\n1. 更新 README 截图\n2. Tag v0.3 and write notes\n3. 通知测试组'
  echo ,
  card meeting blue 728 52 false null null '周三例会 Wednesday sync\n- 讨论新版配色\n- Lin 负责性能测试\n- 下周发布 beta'
  echo ,
  card call rose 1072 76 false "$due" "$((due + 1000))" '给妈妈打电话\nCall the dentist before 5 pm'
  echo ']}'
} >"$data/notes.json"

HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_RUNTIME_DIR="$work/runtime" NO_AT_BRIDGE=1 \
  LANG=C.UTF-8 "$pellora" >"$work/pellora.log" 2>&1 &
pids+=($!)

# Each card shows its paper at three points of a row near its bottom: the loading shimmer never does.
cards_loaded() {
  local place x y paper
  for place in "40 60 #FFF1AD" "384 84 #CCEFDC" "728 52 #D2E3F8" "1072 76 #F9D5DB"; do
    read -r x y paper <<<"$place"
    pixel_is $((x + 12)) $((y + 200)) "$paper" && pixel_is $((x + 160)) $((y + 200)) "$paper" &&
      pixel_is $((x + 308)) $((y + 200)) "$paper" || return 1
  done
}
wait_for 30 "loaded notes" cards_loaded

# Point at the due note, so that its toolbar and its red status line show; the mint swatch in its
# fill means the toolbar has faded in completely.
xdotool mousemove 1232 250
wait_for 10 "toolbar" pixel_is $((1072 + 320 - 207)) $((76 + 20)) '#CCEFDC'

import -window root -crop 1400x322+16+28 +repage "$output"
echo "make_screenshot: wrote $output"
