#!/usr/bin/env bash
# Each manual page renders with `man -l` without a single warning, also in the C locale, and shows
# the project's version. The renderer's page lists exactly the patterns that `chirarin-render
# --list` names, every option that --help shows (and each of its options works), and the exit
# statuses that --help gives.
#   man_test.sh CHIRARIN_RENDER MAN_DIR VERSION
set -euo pipefail
render=$1 mandir=$2 version=$3
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
warnings=$(mktemp "${TMPDIR:-/tmp}/chirarin-man.XXXXXX")
trap 'rm -f "$warnings"' EXIT

# The page as text, one line per paragraph or term (wide enough not to wrap).
text() {
  LANG=C LC_ALL=C MANWIDTH=250 man --warnings -l -P cat "$mandir/$1.1.gz" 2>"$warnings" ||
    fail "man -l could not render $1(1): $(cat "$warnings")"
  [ ! -s "$warnings" ] || fail "$1(1) renders with warnings: $(cat "$warnings")"
}
# The terms of one section's list, without their indent: the lines ("       ptFillRed, red") that
# a more deeply indented description follows.
terms() {
  awk -v section="$1" '$0 == section { on = 1; next } /^[^ ]/ { on = 0 }
                       on && /^           [^ ]/ && term != "" { print term }
                       { term = on && /^       [^ ]/ ? substr($0, 8) : "" }'
}
# The names at the start of each line: "ptFillRed, red   the whole…" gives ptFillRed and red.
names() {
  awk '{ for (i = 1; i <= NF; ++i) { n = $i; sub(/,$/, "", n); print n; if ($i !~ /,$/) break } }' |
    sort
}

for page in chirarin chirarin-render; do
  page_text=$(text "$page")
  grep -q "^       $page - " <<<"$page_text" || fail "$page(1) has no NAME line for $page"
  grep -q "^chirarin $version " <<<"$page_text" || fail "$page(1) does not show version $version"
done

page_text=$(text chirarin-render)
help=$("$render" --help) || fail "--help failed"

listed=$("$render" --list | names) || fail "--list failed"
on_page=$(terms PATTERNS <<<"$page_text" | names)
[ -n "$listed" ] || fail "--list names no pattern"
[ "$listed" = "$on_page" ] ||
  fail "the page's patterns differ from --list:$(diff <(echo "$on_page") <(echo "$listed") || true)"

page_options=$(terms OPTIONS <<<"$page_text" | names)
# Options in --help: words that begin with a dash ("chirarin-render" and "24-bit" do not).
help_options=$(grep -oE -- '(^|[^[:alnum:]-])--?[a-z][a-z-]*' <<<"$help" | grep -oE -- '--?[a-z-]+')
for option in $(sort -u <<<"$help_options"); do
  grep -qx -- "$option" <<<"$page_options" || fail "the page does not describe $option of --help"
done
for option in $page_options; do
  [ "$option" = -- ] && continue  # it only ends the options
  "$render" "$option" >/dev/null || fail "$option, which the page describes, fails"
done

help_statuses=$(tr '\n' ' ' <<<"$help" | sed -n 's/.*[Ee]xit status//p' | grep -oE '\<[0-9]+\>' |
  sort -u)
page_statuses=$(terms 'EXIT STATUS' <<<"$page_text" | sort -u)
[ -n "$help_statuses" ] || fail "--help gives no exit status"
[ "$help_statuses" = "$page_statuses" ] ||
  fail "exit statuses: --help gives $(echo $help_statuses), the page $(echo $page_statuses)"
echo "both pages render; the renderer's page agrees with --list and --help"
