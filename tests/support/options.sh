# The command-line parsing of the test scripts, sourced by them.

# parse_options SCRIPT --OPTION=VARIABLE... -- ARGUMENTS...
# Sets VARIABLE to VALUE for each "--OPTION VALUE" of ARGUMENTS; any other
# argument stops the script with "SCRIPT: unknown argument ARG" (exit 2).
parse_options() {
  local po_script=$1; shift
  local -A po_variable=()
  while [ "$1" != -- ]; do po_variable[${1%%=*}]=${1#*=}; shift; done
  shift
  while [ $# -gt 0 ]; do
    [ -n "${po_variable[$1]:-}" ] || { echo "$po_script: unknown argument $1" >&2; exit 2; }
    printf -v "${po_variable[$1]}" '%s' "$2"
    shift 2
  done
}
