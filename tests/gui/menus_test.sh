#!/usr/bin/env bash
# The menu bar from the keyboard: every menu is posted by Alt and its
# mnemonic, its submenus and items by theirs.  While the kernel computes (here:
# before its first prompt) Help > On Version works and Edit > Insert Text
# rings the bell; afterwards the Insert items add their regions after the
# cursor region.  (Several items share a mnemonic letter, Cut and Insert
# Text among them; the test picks items whose letter is their own.)
source "$(dirname "$0")/session_lib.sh"
start_xvfb
start_bell_probe

printf '%s\n' "$BOUNDARY" >"$WORK/resources"
export XENVIRONMENT=$WORK/resources
KERNEL_WRAPPER="bash $GUI_TESTS/kernel_gate.sh $WORK/gate"
start_xnyra <<'SCRIPT'
parse
parse
SCRIPT
WID=$(find_window "Orvek Release 1")
wait_viewable "$WID"
xdotool windowfocus --sync "$WID" 2>/dev/null || true
base=$(posted_menus)

close_one() {
  local before
  before=$(posted_menus)
  xdotool key Escape
  wait_until eval '[ "$(posted_menus)" -lt '"$before"' ]' || fail "Escape did not close a menu"
}
close_menus() {
  xdotool key Escape
  wait_until menus_are "$base" || { xdotool key Escape; wait_until menus_are "$base"; } ||
    fail "the menu did not close"
  settle
}
pick() {
  post_menu "$1"
  xdotool key "$2"
  wait_until menus_are "$base" || fail "item $2 of menu $1 did not close the menu"
  settle
}

# A separator is a solid rule (the dashed region boundaries are half black).
solid_rows() {
  ink_rows "$1" | awk -v width="$(identify -format %w "$1")" '
    $2 >= width - 20 { n++ } END { print n + 0 }'
}
has_rule() { shot "$WORK/rule.png" && [[ $(solid_rows "$WORK/rule.png") -gt 0 ]]; }

for mnemonic in f e v o h; do
  post_menu $mnemonic
  screenshot "$WID" "menu-$mnemonic"
  close_menus
done

# The submenus by theirs (Delete by Type shares its letter with Cut, which
# is insensitive without a selection).
for pair in "e t" "o o" "o f" "o c"; do
  read -r menu sub <<<"$pair"
  post_menu "$menu"
  xdotool key "$sub"
  wait_until menus_above $((base + 1)) || fail "Alt+$menu $sub did not post its submenu"
  settle
  screenshot "$WID" "submenu-$menu-$sub"
  while menus_above "$base"; do close_one; done
done

# Busy: On Version is allowed, Insert Separator Line is refused with the bell.
pick e l
wait_until bells_are 1 || fail "Insert Separator Line while busy rang the bell $(bells) times, not once"
has_rule && fail "Insert Separator Line ran while busy"
pick h v
about=$(find_window "About Orvek")
wait_viewable "$about"
xdotool mousemove --window "$about" 20 20 click 1   # a click takes it down
wait_until eval '! is_viewable "$about"' || fail "the About box stayed"
settle

# Ready: the same item adds the separator.
touch "$WORK/gate"
wait_for_regions 1
has_rule && fail "a rule before Insert Separator Line"
pick e l
wait_until has_rule || fail "Insert Separator Line drew no rule"
echo "menus_test: ok"
