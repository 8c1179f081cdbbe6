#!/usr/bin/env bash
# The layers of docs/ARCHITECTURE.md, held: each folder includes only the folders it may use,
# and what the batch's headers and the front ends take from the codecs is their vocabulary
# (the formats, the groups of metadata, an encoder's settings, the limits), never a decoder,
# an encoder or a library. Fails with every include that crosses the line.
set -euo pipefail
cd "$(dirname "$0")/.."

vocabulary='engine/codecs/(ImageFormat|MetadataGroups|EncoderSettings|Limits)\.h'
# folder: the folders its includes may name (besides its own), as one extended regex
declare -A may=(
  [platform]='platform'
  [engine/pixels]='platform|engine/pixels'
  [engine/codecs]='platform|engine/pixels|engine/codecs'
  [engine/batch]='platform|engine/pixels|engine/codecs|engine/batch'
  [settings]="platform|engine/pixels|engine/batch|settings|$vocabulary"
  [widgets]='platform|widgets'
  [controls]='platform|widgets|controls'
  [about]='platform|widgets|about'
  [app]="platform|engine/pixels|engine/batch|settings|widgets|controls|about|app|$vocabulary"
  [cli]="platform|engine/pixels|engine/batch|settings|cli|$vocabulary"
)
project='^(platform|engine|settings|widgets|controls|about|app|cli|tests|bench)/'
crossing=""
for folder in "${!may[@]}"; do
  while IFS= read -r line; do
    file=${line%%:*}
    included=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"${line#*:}")
    [[ $included =~ $project ]] || continue  # a system's or a library's header
    allowed=${may[$folder]}
    # The batch's headers are what the front ends see: the codecs' vocabulary only.
    [[ $folder == engine/batch && $file == *.h ]] && allowed="platform|engine/pixels|engine/batch|$vocabulary"
    [[ $included =~ ^($allowed)(/|$) ]] || crossing+="$file includes $included"$'\n'
  done < <(grep -rnE '^#include "' --include='*.cpp' --include='*.h' "$folder" |
    sed -E 's/^([^:]+):[0-9]+:/\1:/')
done
# The vocabulary itself carries nothing else.
for header in $(ls engine/codecs/*.h | grep -E "$vocabulary"); do
  if grep -qE '^#include "' "$header"; then crossing+="$header includes a header of the project"$'\n'; fi
done
if [[ -n $crossing ]]; then
  echo "includes across the layers of docs/ARCHITECTURE.md:" >&2
  printf '%s' "$crossing" | sort >&2
  exit 1
fi
echo "layers: every include within what its folder may use"
