#!/usr/bin/env bash
# Help > On Context: a click on a part of the main window shows the help text
# of the nearest part that has one: the File menu's title its menu help, the
# button bar and the status bar their own, the canvas the window's
# introduction (the form around it).
source "$(dirname "$0")/session_lib.sh"
start_xvfb

{
  echo parse
  for _ in $(seq 10); do echo parse; done
  echo 'wait 30'
} >"$WORK/script-in"
start_session 'Orvek.introHelp: intro text' 'Orvek.buttonBarHelp: button bar text' \
  'Orvek.statusBarHelp: status bar text' 'Orvek.fileMenuHelp: file menu text' \
  'Orvek*show_status_bar.set: true' <"$WORK/script-in"
wait_for_prompt

tree=$(window_tree "$WID")
read -r _ _ _ form_w form_h _ <<<"$(head -n 1 <<<"$tree")"
menubar_h=$(awk -v w="$form_w" '$1 == 1 && $3 == 0 && $4 == w && $6 == 1 { print $5; exit }' <<<"$tree")
[[ -n $menubar_h ]] || fail "no menu bar across the top of the window"
help_x() { echo $((form_w - 25)); }

help_ids() { { xdotool search --onlyvisible --name '^Orvek Help$' 2>/dev/null || true; } | sort; }
new_help_window() { comm -13 <(printf '%s\n' "$1") <(help_ids) | head -n 1; }

# On Context, then a click at (x, y) of the main window; the text of the help
# window that comes up, read back through PRIMARY after a triple click on it.
# The Help menu stays drawn at the right end while the program waits for the
# click, so the clicks land left of it.
context_help_at() {
  local before id="" i
  before=$(help_ids)
  # The Help menu by its title, On Context by its mnemonic: the program then
  # waits for the click.
  local menus
  menus=$(posted_menus)
  xdotool mousemove 600 600
  xdotool mousemove --window "$WID" "$(help_x)" 15 click 1
  wait_until menus_above "$menus" || fail "the Help menu did not open"
  settle
  xdotool key c
  settle
  xdotool mousemove --window "$WID" "$1" "$2" click 1
  for i in $(seq 100); do
    id=$(new_help_window "$before")
    [[ -n $id ]] && break
    sleep 0.1
  done
  [[ -n $id ]] || { echo "(no help window)"; return; }
  wait_viewable "$id"
  xdotool mousemove --window "$id" 40 50 click --repeat 3 --delay 80 1
  settle
  xclip -o -selection primary -t STRING 2>/dev/null || echo "(nothing selected)"
  # The help window lies over the main window: out of the way for the next.
  xdotool windowunmap --sync "$id"
  settle
}

cases=(
  "20 $((menubar_h / 2))|file menu text|the File menu's title"
  "$((form_w / 2)) $((menubar_h + 10))|button bar text|the button bar"
  "$((form_w / 2)) $((form_h - 6))|status bar text|the status bar"
  "$((form_w / 2)) $((form_h / 2))|intro text|the canvas"
)
for c in "${cases[@]}"; do
  IFS='|' read -r at want what <<<"$c"
  # shellcheck disable=SC2086
  got=$(context_help_at $at)
  [[ $got == "$want" ]] || fail "help on $what showed \"$got\", not \"$want\""
done
echo "context_help_test: ok"
