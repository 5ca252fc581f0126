#!/usr/bin/env bash
# Makes qorn-render's man page from its own help: help2man reads the top-level --help,
# and each subcommand's --help becomes a section of its own, so the page never drifts
# from the program.
# Usage: make_man.sh QORN_RENDER VERSION EXTRA.h2m OUT.1
set -euo pipefail
render=$1 version=$2 extra=$3 out=$4
include=$(mktemp)
trap 'rm -f "$include"' EXIT
cat "$extra" > "$include"
for sub in render noise info; do
  printf '\n[%s SUBCOMMAND]\n.nf\n' "${sub^^}" >> "$include"
  # The footer lists the default plug-in's parameters, found from the build's own path.
  # Paths of the build tree read as the installed ones.
  "$render" "$sub" --help | sed -e "s|$(dirname "$render")/../lib/|PREFIX/lib/<multiarch>/|g" -e "s|$render|qorn-render|g" \
    -e 's/\\/\\e/g' -e 's/^\./\\\&./' >> "$include"
  printf '.fi\n' >> "$include"
done
help2man --no-info --no-discard-stderr --section 1 --version-string "$version" \
  --name "renders through a shader plug-in as the renderer does" --include "$include" --output "$out" "$render"
