# bash completion for imbrix-batch
_imbrix_batch() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD - 1]}
  case $prev in
    --settings) mapfile -t COMPREPLY < <(compgen -f -- "$cur"); return ;;
    --resolution) mapfile -t COMPREPLY < <(compgen -W "5 4 3 2.5 2 1.5 1 0.75 0.5 0.25 0.2 0.1" -- "$cur"); return ;;
    --percent | --size | --max | --quality | --jobs | -j) return ;;
  esac
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "--resolution --percent --size --max --enlarge --quality
      --auto-orient --srgb --keep-metadata --keep-date --settings --window-settings --replace
      --no-replace --in-place --dry-run --jobs --quiet --help --version -n -j -q -h -V" -- "$cur")
    return
  fi
  mapfile -t COMPREPLY < <(compgen -d -- "$cur")
}
complete -o filenames -F _imbrix_batch imbrix-batch
