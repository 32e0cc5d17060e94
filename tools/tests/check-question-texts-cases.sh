#!/usr/bin/env bash
# Proves tools/check-question-texts.py on a scratch folder: a question read with LoadText,
# and one given a kind in the code, are each reported; the same texts shown through the
# kind-keeping call pass.
#
# usage: check-question-texts-cases.sh <python>
set -euo pipefail
python=$1
check=$(cd "$(dirname "$0")/.." && pwd)/check-question-texts.py
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/area/texts"
printf '900\tYN2:Apaga %%s ?||Delete %%s?\n901\tINW:Pronto||Done\n' >"$work/area/texts/t.txt"
echo "$work/area|$work/area/texts/t.txt" >"$work/manifest"

expect() { # expect <pass|fail> <source text> <what must be reported>
  printf '%s\n' "$2" >"$work/area/a.cpp"
  if "$python" "$check" "$work/manifest" 2>"$work/err" >/dev/null; then got=pass; else got=fail; fi
  [ "$got" = "$1" ] || { cat "$work/err" >&2; echo "case '$2': expected $1, got $got" >&2; exit 1; }
  [ -z "$3" ] || grep -q "$3" "$work/err" || { cat "$work/err" >&2; echo "case '$2': '$3' not reported" >&2; exit 1; }
}
expect fail 'ShowMessageString(LoadText(900));' 'question 900 handed to LoadText()'
expect fail 'constexpr int Ask = 900; QString t = LoadText(Ask);' 'question 900 handed to LoadText()'
expect fail 'ShowMessageString(QStringLiteral("YN2:") + t);' 'a kind written in the code'
expect pass 'ShowMessageIdFilled(900, fill); ShowMessageId(900); LoadText(901);' ''
echo "check-question-texts-cases: every case reported as expected"
