#!/usr/bin/env bash
# The smooth filters of imbrix-batch against the exact floor, vipsthumbnail and ImageMagick, on
# the corpus, for two sizes (about 1 MPix, and 25 percent): quality as the SSIM of each result
# against a reference (a full decode resized by ImageMagick's Lanczos-3 in linear light), then
# seconds per photo and peak memory at one and two jobs. Runs alternate; medians of RUNS runs.
#   bash bench/filters.sh            # prints the figures and rewrites bench/FILTERS.md
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-3}
bash scripts/install-deps.sh --tests libvips-tools libswscale-dev time  # the peers, and libswscale
bash bench/corpus.sh >/dev/null
cmake --preset release >/dev/null
cmake --build --preset release --target imbrix-batch imbrix-floor imbrix-ssim imbrix-planes \
  imbrix-resamplers >/dev/null
bin=$PWD/build/release
corpus=$PWD/bench/corpus
files=("$corpus"/*.jpg)
n=${#files[@]}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PATH=/usr/bin:$PATH  # ImageMagick itself, not a wrapper of the machine's

filters=(nearest box triangle catrom mitchell lanczos3)
tools=(floor "${filters[@]}" lanczos3_full lanczos3_linear vipsthumbnail imagemagick imagemagick_hint)
sizing() { case $1 in mp1) echo "--resolution 1";; p25) echo "--percent 25";; esac; }

# Every tool makes the sizes Imbrix makes (taken from its nearest-neighbour results), so that
# results compare pixel for pixel; "jobs" photos at a time, quality 90, progressive.
run_tool() {  # tool job jobs out
  local tool=$1 job=$2 jobs=$3 out=$4
  case $tool in
    floor)
      local arg=""; [[ $job == mp1 ]] || arg="--percent ${job#p}"
      printf '%s\n' "${files[@]}" | xargs -P "$jobs" -n $(((n + jobs - 1) / jobs)) \
        "$bin/bench/imbrix-floor" $arg "$out" >/dev/null;;
    lanczos3_full)
      "$bin/cli/imbrix-batch" --jobs "$jobs" --replace --quiet $(sizing "$job") --filter lanczos3 \
        --no-shrink-on-load "$corpus" "$out" 2>/dev/null;;
    lanczos3_linear)
      "$bin/cli/imbrix-batch" --jobs "$jobs" --replace --quiet $(sizing "$job") --filter lanczos3 \
        --linear "$corpus" "$out" 2>/dev/null;;
    vipsthumbnail)
      printf '%s\n' "${files[@]}" | xargs -P "$jobs" -I{} sh -c \
        'vipsthumbnail "$1" -s "$(cat "$2/$(basename "$1").size")!" -o "$3/%s.jpg[Q=90,interlace]"' \
        _ {} "$work/sizes-$job" "$out";;
    imagemagick | imagemagick_hint)
      printf '%s\n' "${files[@]}" | xargs -P "$jobs" -I{} sh -c \
        'size=$(cat "$2/$(basename "$1").size"); w=${size%x*}; h=${size#*x}
         hint=""; [ "$4" = imagemagick_hint ] && hint="-define jpeg:size=$((2 * w))x$((2 * h))"
         convert $hint "$1" -resize "$size!" -quality 90 -interlace JPEG "$3/$(basename "$1")"' \
        _ {} "$work/sizes-$job" "$out" "$tool";;
    *)
      "$bin/cli/imbrix-batch" --jobs "$jobs" --replace --quiet $(sizing "$job") --filter "$tool" \
        "$corpus" "$out" 2>/dev/null;;
  esac
}

declare -A seconds memory ssim
for job in mp1 p25; do
  # Sizes, and the reference: full decode, Lanczos-3 in linear light, back to sRGB.
  mkdir -p "$work/sizes-$job" "$work/ref-$job"
  "$bin/cli/imbrix-batch" --replace --quiet $(sizing "$job") "$corpus" "$work/sizes-$job" 2>/dev/null
  for f in "${files[@]}"; do
    b=$(basename "$f")
    identify -format '%wx%h' "$work/sizes-$job/$b" > "$work/sizes-$job/$b.size"
    convert "$f" -colorspace RGB -filter Lanczos -resize "$(cat "$work/sizes-$job/$b.size")!" \
      -colorspace sRGB "ppm:$work/ref-$job/$b.ppm"
  done
  for jobs in 1 2; do
    for ((run = 0; run < RUNS; run++)); do
      for tool in "${tools[@]}"; do
        out=$work/out-$tool; rm -rf "$out"; mkdir -p "$out"
        /usr/bin/time -f "%e %M" -o "$work/time" bash -c "$(declare -p files n bin corpus work); \
          $(declare -f sizing run_tool); run_tool $tool $job $jobs $out"
        read -r s m < "$work/time"
        seconds[$job,$jobs,$tool]+="$s "; memory[$job,$jobs,$tool]+="$m "
        # Quality once, from the first run of one job.
        if [[ $jobs == 1 && $run == 0 && $tool != floor ]]; then
          pairs=()
          for f in "${files[@]}"; do
            b=$(basename "$f")
            djpeg -outfile "$work/$b.pnm" "$out/$b"
            pairs+=("$work/$b.pnm" "$work/ref-$job/$b.ppm")
          done
          ssim[$job,$tool]=$("$bin/bench/imbrix-ssim" "${pairs[@]}" |
            awk '{s += $1; if (NR == 1 || $1 < m) m = $1} END {printf "%.4f %.4f", s / NR, m}')
        fi
      done
    done
  done
done

# The resampling alone, after the same decode: Imbrix's Lanczos-3 and libswscale's, as PPM.
resampling=$(for f in "${files[@]}"; do
  b=$(basename "$f")
  times=$("$bin/bench/imbrix-resamplers" "$f" "$(cat "$work/sizes-mp1/$b.size")" "$work/rs-$b")
  [[ -n $times ]] || continue
  echo "$times $("$bin/bench/imbrix-ssim" "$work/rs-$b.imbrix.ppm" "$work/ref-mp1/$b.ppm" \
    "$work/rs-$b.swscale.ppm" "$work/ref-mp1/$b.ppm" | tr '\n' ' ')"
done | awk '{t1 += $1; t2 += $2; s1 += $3; s2 += $4; n++}
  END {printf "| Imbrix | %.4f | %.4f |\n| libswscale | %.4f | %.4f |\n", s1 / n, t1 / n, s2 / n, t2 / n}')
# A mild unsharp mask after the reduction (ImageMagick's), which a --sharpen would add.
sharpened=$(for amount in 0x0.5+0.3+0 0x0.75+0.5+0; do
  for f in "${files[@]}"; do
    b=$(basename "$f")
    [[ -f $work/rs-$b.imbrix.ppm ]] || continue
    convert "$work/rs-$b.imbrix.ppm" -unsharp "$amount" "$work/sharp.ppm"
    "$bin/bench/imbrix-ssim" "$work/sharp.ppm" "$work/ref-mp1/$b.ppm"
  done | awk -v a="$amount" '{s += $1; n++} END {printf "| Imbrix, then -unsharp %s | %.4f | |\n", a, s / n}'
done)
planes=$("$bin/bench/imbrix-planes" "${files[@]}")

median() { printf '%s\n' $1 | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
notes=$(sed -n '/^## Reading the figures/,$p' bench/FILTERS.md 2>/dev/null || true)
{
  echo "# Smooth filters: quality, speed and memory"
  echo
  echo "$(date -u +%Y-%m-%d), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)."
  echo "Versions: libjpeg-turbo $(dpkg-query -W -f='${Version}\n' libjpeg62-turbo | head -1), $(convert -version | head -1 | cut -d' ' -f2-3), $(vips --version)."
  echo
  echo "Corpus: $n photos (\`bench/corpus.sh\`), 12 and 24 MPix. Every tool makes Imbrix's sizes,"
  echo "quality 90, progressive. SSIM (luma, \`bench/ssim.cpp\`) of each result against a full decode"
  echo "resized by ImageMagick's Lanczos-3 in linear light (\`-colorspace RGB -filter Lanczos -resize"
  echo "-colorspace sRGB\`): the mean over the corpus and the lowest photo. Seconds per photo of wall"
  echo "time and peak memory (the largest process), median of $RUNS alternating runs; \"2 jobs\" is"
  echo "\`--jobs 2\` for Imbrix, two photos at a time for the floor's and the peers' processes."
  echo "\`floor\`: libjpeg's full decode, nearest neighbour and encode (\`bench/floor.cpp\`);"
  echo "\`lanczos3_full\`: \`--no-shrink-on-load\`; \`lanczos3_linear\`: \`--linear\`;"
  echo "\`imagemagick_hint\`: \`-define jpeg:size\` at twice the result (ImageMagick's shrink-on-load)."
  for job in mp1 p25; do
    case $job in mp1) title="about 1 megapixel";; p25) title="25 percent";; esac
    echo
    echo "## $title"
    echo
    echo "| tool | SSIM mean | SSIM lowest | s/photo, 1 job | peak, 1 job | s/photo, 2 jobs | peak, 2 jobs |"
    echo "|---|---|---|---|---|---|---|"
    for tool in "${tools[@]}"; do
      read -r mean low <<< "${ssim[$job,$tool]:-- -}"
      awk -v name="$tool" -v mean="$mean" -v low="$low" -v n="$n" \
        -v t1="$(median "${seconds[$job,1,$tool]}")" -v m1="$(median "${memory[$job,1,$tool]}")" \
        -v t2="$(median "${seconds[$job,2,$tool]}")" -v m2="$(median "${memory[$job,2,$tool]}")" \
        'BEGIN {printf "| %s | %s | %s | %.3f | %d MB | %.3f | %d MB |\n", name, mean, low, t1 / n, m1 / 1024, t2 / n, m2 / 1024}'
    done
    vips=$(median "${seconds[$job,1,vipsthumbnail]}")
    lanczos=$(median "${seconds[$job,1,lanczos3]}")
    floor=$(median "${seconds[$job,1,floor]}")
    worst=$(for f in box triangle catrom mitchell lanczos3; do echo "${ssim[$job,$f]% *}"; done | sort -g | head -1)
    echo
    awk -v l="$lanczos" -v v="$vips" -v f="$floor" -v w="$worst" -v vs="${ssim[$job,vipsthumbnail]% *}" \
      -v lm="$(median "${memory[$job,1,lanczos3]}")" -v nm="$(median "${memory[$job,1,nearest]}")" \
      'BEGIN {printf "Goals: the weakest smooth filter'"'"'s SSIM %.4f against vipsthumbnail'"'"'s %.4f (at least);", w, vs
              printf " lanczos3 takes %.2f x vipsthumbnail'"'"'s time (at most 0.33) and %.2f x the floor'"'"'s (below 1);", l / v, l / f
              printf " its peak memory %.2f x the exact path'"'"'s (below 1).\n", lm / nm}'
  done
  echo
  echo "## Resampling library"
  echo
  echo "Lanczos-3 to about 1 MPix after the same decode, by Imbrix and by libswscale"
  echo "$(pkg-config --modversion libswscale) (\`SWS_LANCZOS | SWS_ACCURATE_RND | SWS_BITEXACT\`), results as PPM"
  echo "(\`bench/resamplers.cpp\`): SSIM against the reference, seconds per photo for the resampling"
  echo "alone (best of five)."
  echo
  echo "| resampler | SSIM mean | s/photo |"
  echo "|---|---|---|"
  echo "$resampling"
  echo "$sharpened"
  echo
  echo "## RGB or YCbCr planes"
  echo
  echo "Decode, resample and encode to about 1 MPix with Lanczos-3 (\`bench/planes.cpp\`): through"
  echo "RGB as imbrix-batch does, or on libjpeg's raw YCbCr planes, chroma resampled to its own size."
  echo
  echo "$planes"
  echo
  echo "$notes"
} > bench/FILTERS.md
cat bench/FILTERS.md
