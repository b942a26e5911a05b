#!/usr/bin/env bash
# Lists every include that points from a lower source folder into a higher one, and
# every include from one area folder of a layer into another (src/actions/files/ may
# not use src/actions/cloud/); exits non-zero when there is one. Folders of the same
# rank may not use each other. Sub-folders belong to the layer of their top folder.
set -euo pipefail
cd "$(dirname "$0")/.."
declare -A rank=([glib]=0 [shell]=1 [linux]=1 [core]=2 [service]=3 [actions]=4 [app]=5 [config]=6)
status=0
for folder in "${!rank[@]}"; do
  [ -d "src/$folder" ] || continue
  while IFS=: read -r file line text; do
    target=$(sed -E 's/.*#include "([a-z_]+)\/.*/\1/' <<<"$text")
    [ -n "${rank[$target]:-}" ] || continue
    if [ "$target" != "$folder" ] && [ "${rank[$target]}" -ge "${rank[$folder]}" ]; then
      echo "$file:$line: $folder -> $target"
      status=1
      continue
    fi
    [ "$target" = "$folder" ] || continue
    # Within a layer: an area reaches only its own files and the layer's top.
    rest=${file#"src/$folder/"}
    area=""
    [[ "$rest" == */* ]] && area=${rest%%/*}
    used=$(sed -nE "s|.*#include \"$folder/([a-z_]+)/.*|\1|p" <<<"$text")
    if [ -n "$area" ] && [ -n "$used" ] && [ "$used" != "$area" ]; then
      echo "$file:$line: $folder/$area -> $folder/$used"
      status=1
    fi
  done < <(grep -rHn '#include "' "src/$folder" || true)
done
exit $status
