#!/usr/bin/env bash
# Fails when a C++ file of the tree is not formatted as .clang-format says, and names it.
# clang-format's layout changes between its versions: the check uses the one Debian 12
# ships (14), which the tree was formatted with.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
tool=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$tool" ]; then
  echo "clang-format is not installed (scripts/deps.sh test installs it)" >&2
  exit 1
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if ! "$tool" --dry-run --Werror "${files[@]}" 2>/tmp/quillane-format.$$; then
  grep -o '^[^:]*:[0-9]*:[0-9]*: error' /tmp/quillane-format.$$ | cut -d: -f1 | sort -u | sed 's/^/not formatted: /' >&2
  rm -f /tmp/quillane-format.$$
  echo "Run: clang-format -i \$(git ls-files '*.cpp' '*.h')" >&2
  exit 1
fi
rm -f /tmp/quillane-format.$$
