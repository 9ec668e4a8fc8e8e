#!/usr/bin/env bash
# The help texts of the shipped resource file: with nothing set by the user,
# Help > On Keys, On Context over the parts of the window, and the Help
# buttons of the dialogs each show a help window with the text for that part
# (read back by its first line, the heading).
source "$(dirname "$0")/session_lib.sh"
start_xvfb

{
  for _ in $(seq 10); do echo parse; done
  echo 'wait 60'
} >"$WORK/script-in"
start_session 'Orvek*show_status_bar.set: true' <"$WORK/script-in"
wait_for_prompt

tree=$(window_tree "$WID")
read -r _ _ _ form_w form_h _ <<<"$(head -n 1 <<<"$tree")"
menubar_h=$(awk -v w="$form_w" '$1 == 1 && $3 == 0 && $4 == w && $6 == 1 { print $5; exit }' <<<"$tree")
[[ -n $menubar_h ]] || fail "no menu bar across the top of the window"
help_x=$((form_w - 25))

help_ids() { { xdotool search --onlyvisible --name '^Orvek Help$' 2>/dev/null || true; } | sort; }

# The help window that came up since the windows $1 were shown.
new_help_window() {
  local id="" i
  for i in $(seq 100); do
    id=$(comm -13 <(printf '%s\n' "$1") <(help_ids) | head -n 1)
    [[ -n $id ]] && break
    sleep 0.1
  done
  echo "$id"
}

# The first line of help window $1 (read back through PRIMARY after a triple
# click on it); the window is then put out of the way.
heading() {
  wait_viewable "$1"
  xdotool mousemove --window "$1" 40 45 click --repeat 3 --delay 80 1
  settle
  xclip -o -selection primary -t STRING 2>/dev/null | head -n 1 || echo "(nothing selected)"
  xdotool windowunmap --sync "$1"
  settle
}

# Each way to ask for help: a function that asks, and the heading it shows.
on_keys() { menu_item "$help_x" k; }
on_context_at() {
  local menus
  menus=$(posted_menus)
  xdotool mousemove 600 600
  xdotool mousemove --window "$WID" "$help_x" 15 click 1
  wait_until menus_above "$menus" || fail "the Help menu did not open"
  settle
  xdotool key c
  settle
  xdotool mousemove --window "$WID" "$1" "$2" click 1
}
on_canvas() { on_context_at $((form_w / 2)) $((form_h / 2)); }
on_file_menu() { on_context_at 20 $((menubar_h / 2)); }
on_button_bar() { on_context_at $((form_w / 2)) $((menubar_h + 10)); }
on_status_bar() { on_context_at $((form_w / 2)) $((form_h - 6)); }
# The Help button of a dialog a File menu item opens (x of the button as a
# fraction of the width, y above the foot), then Cancel (likewise).
dialog_help() {
  local dialog width height
  menu_by_keys f "$1"
  dialog=$(find_window "$2")
  read -r width height < <(window_size "$dialog")
  xdotool mousemove --sync --window "$dialog" $((width * $3)) $((height - $5)) click 1
  DIALOG_CANCEL=("$dialog" $((width * $4)) $((height - $5)) "$2")
}
close_dialog() {
  xdotool mousemove --sync --window "${DIALOG_CANCEL[0]}" "${DIALOG_CANCEL[1]}" "${DIALOG_CANCEL[2]}" click 1
  wait_until gone "${DIALOG_CANCEL[3]}" || fail "Cancel left \"${DIALOG_CANCEL[3]}\" up"
}
open_dialog() { dialog_help o 'Load Session' 7/8 5/8 24; }
print_dialog() { dialog_help p 'Page Setup Dialog' 5/6 1/2 15; }

cases=(
  "on_keys|Keys of the worksheet|"
  "on_canvas|The Orvek worksheet|"
  "on_file_menu|The File menu|"
  "on_button_bar|The button bar|"
  "on_status_bar|The status bar|"
  "open_dialog|Loading a worksheet|close_dialog"
  "print_dialog|Printing the worksheet|close_dialog"
)
for c in "${cases[@]}"; do
  IFS='|' read -r ask want after <<<"$c"
  before=$(help_ids)
  $ask
  id=$(new_help_window "$before")
  # A dialog's modal loop ends before its help window is read.
  [[ -n $after ]] && $after
  [[ -n $id ]] || fail "$ask showed no help window"
  got=$(heading "$id")
  [[ $got == "$want" ]] || fail "$ask showed \"$got\", not \"$want\""
done
echo "help_texts_test: ok"
