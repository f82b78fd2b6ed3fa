#!/usr/bin/env bash
# Each manual page renders with `man -l` without a single warning, also in the C locale, and shows
# the project's version. The pages of the tools describe every option that their --help shows and
# give the exit statuses that --help gives; the renderer's page lists exactly the patterns that
# `chirarin-render --list` names, and each option it describes works.
#   man_test.sh CHIRARIN_RENDER CHIRARIN_CHECK MAN_DIR VERSION
set -euo pipefail
render=$1 check=$2 mandir=$3 version=$4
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

for page in chirarin chirarin-render chirarin-check; do
  page_text=$(text "$page")
  grep -q "^       $page - " <<<"$page_text" || fail "$page(1) has no NAME line for $page"
  grep -q "^chirarin $version " <<<"$page_text" || fail "$page(1) does not show version $version"
done

# The page of a tool agrees with its --help: every option described, the same exit statuses. Leaves
# the page's options in page_options.
agrees() {
  local tool=$1 page=$2 page_text help help_options help_statuses page_statuses option
  page_text=$(text "$page")
  help=$("$tool" --help) || fail "$page --help failed"
  page_options=$(terms OPTIONS <<<"$page_text" | names)
  # Options in --help: words that begin with a dash ("chirarin-render" and "24-bit" do not).
  help_options=$(grep -oE -- '(^|[^[:alnum:]-])--?[a-z][a-z-]*' <<<"$help" | grep -oE -- '--?[a-z-]+')
  for option in $(sort -u <<<"$help_options"); do
    grep -qx -- "$option" <<<"$page_options" || fail "$page(1) does not describe $option of --help"
  done
  help_statuses=$(tr '\n' ' ' <<<"$help" | sed -n 's/.*[Ee]xit status//p' | grep -oE '\<[0-9]+\>' |
    sort -u)
  page_statuses=$(terms 'EXIT STATUS' <<<"$page_text" | sort -u)
  [ -n "$help_statuses" ] || fail "$page --help gives no exit status"
  [ "$help_statuses" = "$page_statuses" ] ||
    fail "$page exit statuses: --help gives $(echo $help_statuses), the page $(echo $page_statuses)"
}

agrees "$check" chirarin-check
agrees "$render" chirarin-render
for option in $page_options; do
  [ "$option" = -- ] && continue  # it only ends the options
  "$render" "$option" >/dev/null || fail "$option, which the page describes, fails"
done

page_text=$(text chirarin-render)
listed=$("$render" --list | names) || fail "--list failed"
on_page=$(terms PATTERNS <<<"$page_text" | names)
[ -n "$listed" ] || fail "--list names no pattern"
[ "$listed" = "$on_page" ] ||
  fail "the page's patterns differ from --list:$(diff <(echo "$on_page") <(echo "$listed") || true)"
echo "the pages render; the tools' pages agree with their --help, the renderer's with --list"
