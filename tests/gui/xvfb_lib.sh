# Shared by the window tests (sourced): a private X server whose font path
# holds only the misc and 75 dpi fonts, the worksheet program under it with
# the stand-in kernel, and small probes.  Everything started here is stopped
# when the test exits.  Screenshots stay in <build>/gui-artefacts/<test>/.
set -euo pipefail
# The scripts are UTF-8 text, and xdotool types their letters outside ASCII
# only under a UTF-8 locale: the tests run under one whatever the caller's
# (a fresh system often sets none).
export LC_ALL=C.UTF-8

BUILD=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
GUI_TESTS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
TEST_NAME=$(basename "$0" .sh)
ARTEFACTS=$BUILD/gui-artefacts/$TEST_NAME
WORK=$(mktemp -d)
FONT_PATH=/usr/share/fonts/X11/misc,/usr/share/fonts/X11/75dpi
BACKGROUND_PIDS=()
rm -rf "$ARTEFACTS"
mkdir -p "$ARTEFACTS"

# True when process $1 is not a child of this shell: one of ours that ended
# early has been reaped, and on a busy machine its number can be another
# process's by the time the test ends.
taken_by_another() {
    local stat ppid
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    read -r _ ppid _ <<<"$stat"
    [[ $ppid != "$$" ]]
}

cleanup() {
    local pid
    # xnyra runs in a process group of its own, with its kernel: end the group.
    # (While any process of the group is left its number stays unused.)
    [[ -n ${XNYRA_PID:-} ]] && ! taken_by_another "$XNYRA_PID" && { kill -- "-$XNYRA_PID" 2>/dev/null || true; }
    for pid in "${BACKGROUND_PIDS[@]}"; do
        taken_by_another "$pid" || kill "$pid" 2>/dev/null || true
    done
    for pid in "${BACKGROUND_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$WORK"
}
trap cleanup EXIT
trap "exit 1" TERM INT

fail() {
    echo "FAIL: $*" >&2
    for log in "$WORK"/*.log "$WORK"/transcript; do
        [[ -s $log ]] && { echo "--- $log" >&2; cat "$log" >&2; }
    done
    exit 1
}

answers() { xdpyinfo -display "$1" >/dev/null 2>&1; }

# Starts Xvfb on the first free display number and waits until it answers.
# Servers starting at the same moment can race for a number, and a loaded
# machine can be slow to answer: the server is started again, a little later
# each time.  On failure the last attempt's messages are shown (xvfb.log).
start_xvfb() {
    local attempt i pid
    for attempt in 1 2 3 4 5 6 7 8; do
        : >"$WORK/display"
        Xvfb -displayfd 3 -screen 0 1024x768x24 -fp "$FONT_PATH" -nolisten tcp -noreset \
            3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
        pid=$!
        for i in $(seq 100); do
            [[ -s $WORK/display ]] && break
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        # The display counts as up when our server still runs and answers
        # twice, 200 ms apart (-noreset: the probes closing must not make the
        # server reset while the program connects).
        if [[ -s $WORK/display ]] && answers ":$(head -n 1 "$WORK/display")" &&
            sleep 0.2 && kill -0 "$pid" 2>/dev/null && answers ":$(head -n 1 "$WORK/display")"
        then
            BACKGROUND_PIDS+=("$pid")
            export DISPLAY=:$(head -n 1 "$WORK/display")
            return 0
        fi
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        sleep "$((2 * attempt / 10)).$((2 * attempt % 10))"
    done
    fail "Xvfb did not start"
}

# Runs xnyra with okernel playing the script given on standard input; the
# kernel command can be wrapped (KERNEL_WRAPPER).  Sets XNYRA_PID.
start_xnyra() {
    cat >"$WORK/script"
    local kernel="$BUILD/bin/okernel --timeout 20 --script $WORK/script --log $WORK/transcript"
    [[ -n ${KERNEL_WRAPPER:-} ]] && kernel="$KERNEL_WRAPPER $kernel"
    # With job control the program gets a process group of its own, and its
    # kernel keeps the default action for SIGINT (a background job of a
    # script would start with SIGINT ignored).
    set -m
    XFILESEARCHPATH="$BUILD/app-defaults/%N" "$BUILD/bin/xnyra" -k "$kernel" \
        >"$WORK/xnyra.log" 2>&1 &
    XNYRA_PID=$!
    set +m
    BACKGROUND_PIDS+=("$XNYRA_PID")
}

# The shown window whose title is exactly $1; waits up to ten seconds for it.
# Only a mapped one counts: a dialog made earlier stays as an unmapped window
# of the same title, and would be found before the program shows it again.
# A search can also fail at once, when a window it is looking at goes away
# under it (a menu closing as the dialog comes up): it is then made again
# until the ten seconds are up.
find_window() {
    local id="" deadline=$((SECONDS + 10))
    while :; do
        id=$({ timeout $((deadline - SECONDS)) xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null ||
            true; } | head -n 1)
        [[ -z $id ]] || break
        ((SECONDS < deadline)) || fail "no window titled \"$1\""
        sleep 0.1
    done
    echo "$id"
}

# Number of shown (mapped) windows titled exactly $1 at this moment.  Dialogs
# stay as unmapped windows once made: only mapped ones are up.
shown() { { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true; } | wc -l; }
gone() { [[ $(shown "$1") == 0 ]]; }

# Number of windows titled exactly $1 at this moment.
count_windows() {
    { xdotool search --name "^$1\$" 2>/dev/null || true; } | wc -l
}

# Clicks button $2 of the three (OK, Cancel, Help) at the foot of the dialog
# titled $1 and waits until the dialog is down.
press_button() {
    local dialog width height
    dialog=$(find_window "$1")
    read -r width height < <(window_size "$dialog")
    xdotool mousemove --window "$dialog" $((width * (2 * $2 - 1) / 6)) $((height - 15)) click 1
    wait_until gone "$1" || fail "$1 stayed up"
}

# Saves a screenshot of window $1 as artefact $2.png.
screenshot() {
    import -silent -window "$1" "$ARTEFACTS/$2.png"
}

# The colour of pixel (x, y) of artefact $1.png, as ImageMagick names it.
pixel() {
    convert "$ARTEFACTS/$1.png" -format "%[pixel:p{$2,$3}]" info:
}

# Width and height of window $1.
window_size() {
    xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}'
}

# Clicks at (x, y) inside window $1 (the window lies at the screen's origin,
# so menu entries are clicked at their screen position the same way).  The
# move and the click travel on one connection, so the click lands where the
# pointer was moved; no waiting for the move (which never comes when the
# pointer is there already).
click() {
    xdotool mousemove --window "$1" "$2" "$3" click 1
    settle
}

# Succeeds once "$@" succeeds, trying every 0.1 s for at most ten seconds.
wait_until() {
    local i
    for i in $(seq 100); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# Menus are posted as override-redirect windows: their number on the screen.
posted_menus() { "$BUILD/tests/xprobe" menus; }
menus_are() { [[ $(posted_menus) == "$1" ]]; }
menus_above() { [[ $(posted_menus) -gt $1 ]]; }
# Posts a menu from the keyboard: Alt held while the mnemonic $1 is typed;
# waits until more menus are posted than $base, the test's count with none.
post_menu() {
  xdotool keydown alt
  xdotool key "$1"
  xdotool keyup alt
  wait_until menus_above "$base" || fail "Alt+$1 did not post its menu"
  settle
}

# The bell probe: started once, then bells counts the bells it has seen and
# bells_are N says whether they are N.
start_bell_probe() {
  "$BUILD/tests/xprobe" bells >"$WORK/bells" &
  BACKGROUND_PIDS+=($!)
  wait_until grep -q ready "$WORK/bells" || fail "the bell probe did not start"
}
bells() { grep -c '^bell$' "$WORK/bells" || true; }
bells_are() { [[ $(bells) == "$1" ]]; }

# Chooses a menu entry: the menu's title at (x, y) is clicked, and once the
# menu is posted the entry's mnemonic key $4 is typed into it; returns when
# the menu is gone and the window is redrawn.
choose() {
    local before
    before=$(posted_menus)
    xdotool mousemove --window "$1" "$2" "$3" click 1
    wait_until menus_above "$before" || fail "the menu at $2,$3 did not open"
    settle
    xdotool key "$4"
    wait_until menus_are "$before" || fail "the menu at $2,$3 did not close"
    settle
}

is_viewable() { xwininfo -id "$1" 2>/dev/null | grep -q "Map State: IsViewable"; }

# Waits until window $1 is mapped and shown, and drawn.
wait_viewable() {
    wait_until is_viewable "$1" || fail "window $1 was never shown"
    settle
}

# Crops artefact $1.png to geometry $2 (WxH+X+Y) as artefact $3.png.
crop() {
    convert "$ARTEFACTS/$1.png" -crop "$2" +repage "$ARTEFACTS/$3.png"
}

# Number of pixels that differ between artefact $1.png and image file $2.
differing_pixels() {
    compare -metric AE "$ARTEFACTS/$1.png" "$2" null: 2>&1 || true
}

# The window tree of window $1 as xprobe prints it.
window_tree() {
    "$BUILD/tests/xprobe" tree "$1"
}

# Waits until the canvas of window $1 shows something (the first prompt).
wait_prompt() {
    local i colours
    for i in $(seq 100); do
        screenshot "$1" prompt-wait
        colours=$(convert "$ARTEFACTS/prompt-wait.png" -crop 600x30+5+80 +repage -format %k info:)
        [[ $colours -gt 1 ]] && return 0
        sleep 0.1
    done
    fail "no prompt appeared"
}

# The status bar of window $1 (a row of three frames, each holding one
# label): "1 BOTTOM" when it is shown with its bottom edge at BOTTOM, "0 ..."
# when it is hidden.
statusbar_state() {
    window_tree "$1" | awk '
        $1 == 1 { if (n == 3 && labels == 3) print state; n = 0; labels = 0; state = $6 " " $3 + $5 }
        $1 == 2 { n++ }
        $1 == 3 { labels++ }
        END { if (n == 3 && labels == 3) print state }'
}

# Waits until the program has redrawn: the screen shows the same picture in
# three readings in a row, 0.1 s apart (xprobe's checksum of the screen).
settle() {
    local i last= now same=0
    for i in $(seq 100); do
        # An unreadable screen is never at rest.
        now=$("$BUILD/tests/xprobe" screen-sum 2>/dev/null) || now=unread-$i
        if [[ $now == "$last" ]]; then
            same=$((same + 1))
            [[ $same -ge 2 ]] && return 0
        else
            same=0
        fi
        last=$now
        sleep 0.1
    done
    fail "the screen never came to rest"
}
