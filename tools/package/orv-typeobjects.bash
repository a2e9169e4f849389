# bash completion of orv-typeobjects: its commands, each command's options and query's classes,
# asked of the tool itself as it completes (its --help), so that they are always the tool's own;
# file names elsewhere. Installed as bash-completion/completions/orv-typeobjects.

# _orv_typeobjects_words TOOL WHAT ARGS...: the words of TOOL's help for ARGS that a user types:
# the commands after "Subcommands:", every option named, the options that take a value, or
# query's classes.
_orv_typeobjects_words() {
  local tool="$1" what="$2"
  shift 2
  local help
  help="$("$tool" "$@" --help 2>/dev/null)" || return
  case "$what" in
    commands)
      sed -n '/^Subcommands:/,/^$/s/^  \([a-z][-a-z]*\) .*/\1/p' <<<"$help"
      ;;
    options)
      grep -oE -- '(^|[ ,])--?[A-Za-z][-A-Za-z]*' <<<"$help" | sed 's/^[ ,]*//' | sort -u
      ;;
    valued)  # the options that take a value: "--name TEXT", "-o,--output TEXT"
      grep -oE -- '--[A-Za-z][-A-Za-z]* [A-Z]+' <<<"$help" | cut -d' ' -f1
      grep -qE -- '-o,--output [A-Z]+' <<<"$help" && echo -o
      ;;
    classes)
      sed -n 's/^ *CLASS .*type-object class: //p' <<<"$help" | tr -d ',' | tr ' ' '\n'
      ;;
  esac
}

_orv_typeobjects() {
  local cur="${COMP_WORDS[COMP_CWORD]}" prev="${COMP_WORDS[COMP_CWORD - 1]}"
  local tool="${COMP_WORDS[0]}"
  # A tool named by a path that the shell has not expanded (~/bin/...) is the one on PATH.
  [[ -x "$tool" ]] || tool="$(type -P orv-typeobjects)" || return
  local command="" i positionals=0 valued=""
  for ((i = 1; i < COMP_CWORD; i++)); do
    local word="${COMP_WORDS[i]}"
    if [[ -z "$command" ]]; then
      if [[ "$word" != -* ]]; then
        command="$word"
        valued=" $(_orv_typeobjects_words "$tool" valued "$command" | tr '\n' ' ')"
      fi
    elif [[ "$word" != -* && "$valued" != *" ${COMP_WORDS[i - 1]} "* ]]; then
      ((positionals++))
    fi
  done
  if [[ -z "$command" ]]; then
    if [[ "$cur" == -* ]]; then
      mapfile -t COMPREPLY < <(compgen -W "--help --version" -- "$cur")
    else
      mapfile -t COMPREPLY < <(compgen -W "$(_orv_typeobjects_words "$tool" commands)" -- "$cur")
    fi
    return
  fi
  if [[ "$cur" == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$(_orv_typeobjects_words "$tool" options "$command")" -- "$cur")
    return
  fi
  local value=false
  [[ "$valued" == *" $prev "* ]] && value=true
  # query DIR CLASS: the second argument is a class.
  if [[ "$command" == query && "$positionals" -eq 1 && "$value" == false ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$(_orv_typeobjects_words "$tool" classes query)" -- "$cur")
    return
  fi
  # An option's value that is no path (query's names, GUIDs and numbers): nothing to offer.
  if [[ "$command" == query && "$value" == true ]]; then
    COMPREPLY=()
    return
  fi
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}

complete -F _orv_typeobjects orv-typeobjects
