# bash completion for teskdb: its commands, each command's options, the seven table
# names, and file names where a command takes a file. Installed as
# share/bash-completion/completions/teskdb; for a copy of one's own:
#   source teskdb.bash

_teskdb() {
  local cur prev words cword
  if declare -F _init_completion >/dev/null; then
    _init_completion || return
  else
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
  fi
  local commands="tables fields dump verify show diff make-dex map help version"
  local tables="airport runway navaid ils waypoint comm obstruct"
  # The options that take a value, which is no command and no positional argument.
  local valued="--install --format --line-ends -o --output --columns --key --key-prefix --from --to --where --limit --type --dex --max-move"

  local command="" at i
  for ((i = 1; i < cword; i++)); do
    case ${words[i]} in
      --install) ((i++)) ;;
      -*) ;;
      *)
        command=${words[i]}
        at=$i
        break
        ;;
    esac
  done

  case $prev in
    --install)
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      compopt -o filenames 2>/dev/null
      return
      ;;
    --format)
      case $command in
        dump | show | make-dex) mapfile -t COMPREPLY < <(compgen -W "csv json jsonl" -- "$cur") ;;
        *) mapfile -t COMPREPLY < <(compgen -W "json" -- "$cur") ;;
      esac
      return
      ;;
    --line-ends)
      mapfile -t COMPREPLY < <(compgen -W "crlf lf" -- "$cur")
      return
      ;;
    -o | --output)
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      compopt -o filenames 2>/dev/null
      return
      ;;
    --dex)
      mapfile -t COMPREPLY < <(compgen -f -X '!*.[dD][eE][xX]' -- "$cur"; compgen -d -- "$cur")
      compopt -o filenames 2>/dev/null
      return
      ;;
    --columns | --key | --key-prefix | --from | --to | --where | --limit | --type | --max-move)
      return
      ;;
  esac

  if [[ -z $command ]]; then
    if [[ $cur == -* ]]; then
      mapfile -t COMPREPLY < <(compgen -W "--install --help --version" -- "$cur")
    else
      mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
    fi
    return
  fi

  local options="--install --help"
  case $command in
    tables | fields) options+=" --format" ;;
    verify) options+=" --format --positions" ;;
    dump | show)
      options+=" --format --columns --key --key-prefix --from --to --where --limit"
      options+=" --no-header --line-ends --type"
      ;;
    diff) options+=" --format --stat --max-move --type" ;;
    make-dex) options+=" -o --output --format --update --fill-zero --allow-bad-positions --type" ;;
    map) options+=" --dex -o --output --max-move --type" ;;
    help | version) options="" ;;
  esac
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    return
  fi

  # Which positional argument of the command is being completed.
  local n=0 j
  for ((j = at + 1; j < cword; j++)); do
    case " $valued " in
      *" ${words[j]} "*) ((j++)) ;;
      *) [[ ${words[j]} == -* ]] || ((n++)) ;;
    esac
  done
  case $command in
    fields | dump)
      ((n == 0)) && mapfile -t COMPREPLY < <(compgen -W "$tables" -- "$cur")
      ;;
    verify | map)
      mapfile -t COMPREPLY < <(compgen -W "$tables" -- "$cur")
      ;;
    show | diff)
      if ((n == 0)); then
        mapfile -t COMPREPLY < <(compgen -f -X '!*.[dD][eE][xX]' -- "$cur"; compgen -d -- "$cur")
        compopt -o filenames 2>/dev/null
      fi
      ;;
    make-dex)
      if ((n == 0)); then
        mapfile -t COMPREPLY < <(compgen -W "$tables" -- "$cur")
      elif ((n == 1)); then
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        compopt -o filenames 2>/dev/null
      fi
      ;;
    help)
      ((n == 0)) && mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
      ;;
  esac
  return 0
}

complete -F _teskdb teskdb teskdb.exe
