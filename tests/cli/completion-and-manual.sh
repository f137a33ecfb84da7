#!/usr/bin/env bash
# The bash completion, the man page and the README of integrador-cli against the tool itself
# (its commands and options, as --help lists them) and against the settings: a command, an
# option or a key added in one place and forgotten in another fails here.
#   completion-and-manual.sh SOURCE_DIR CLI
set -euo pipefail
source_dir="$1"; cli="$2"
completion="$source_dir/packaging/integrador-cli.bash-completion"
manual="$source_dir/packaging/integrador-cli.1.in"
readme="$source_dir/README.md"
failed=0
problem() { echo "FALHOU: $*" >&2; failed=1; }
# Two sorted word lists must be equal.
same() {
  local what="$1" want="$2" got="$3"
  [ "$want" = "$got" ] || problem "$what: esperado [$(echo $want)], oferecido [$(echo $got)]"
}

# What the completion offers for the last of the words given, one per line, sorted. Without
# the bash-completion package, _init_completion is given what it yields for plain words.
offered() {
  bash -c '
    completion="$1"; shift
    if [ -r /usr/share/bash-completion/bash_completion ]; then
      source /usr/share/bash-completion/bash_completion
    else
      _init_completion() { words=("${COMP_WORDS[@]}"); cword=$COMP_CWORD; cur=${words[cword]}; prev=${words[cword-1]}; }
    fi
    source "$completion"
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _integrador_cli
    [ ${#COMPREPLY[@]} -eq 0 ] || printf "%s\n" "${COMPREPLY[@]}" | sort -u
  ' completion "$completion" "$@"
}

# The commands and their options, from the tool's own help.
commands="$("$cli" --help | sed -n 's/^  integrador-cli \([a-z][a-z-]*\).*/\1/p' | sort -u)"
[ "$(wc -l <<<"$commands")" -ge 5 ] || problem "--help não listou os comandos: $commands"
same "comandos" "$(printf '%s\n' $commands --help --version | sort -u)" "$(offered integrador-cli '')"
same "help COMANDO" "$commands" "$(offered integrador-cli help '')"
for c in $commands; do
  explained="$("$cli" help "$c")" || problem "integrador-cli help $c falhou"
  options="$(grep -oE -- '--[a-z][a-z-]*' <<<"$explained" | sort -u || true)"
  [ -z "$options" ] || same "opções de $c" "$options" "$(offered integrador-cli "$c" '-')"
  grep -qE "^\.BI? \"?$c( |\"|$)" "$manual" || problem "a página de manual não descreve o comando $c"
  grep -qF "\`integrador-cli $c" "$readme" || problem "o README não descreve o comando $c"
done

# The settings: the README's table is the list users read; the completion offers exactly its
# sections and keys, in either case as typed.
table="$(sed -n 's/^| `\([A-Z_]*\)` | `\([A-Z_]*\)` |.*/\1 \2/p' "$readme")"
[ "$(wc -l <<<"$table")" -ge 20 ] || problem "tabela de configurações do README não encontrada"
sections="$(cut -d' ' -f1 <<<"$table" | sort -u)"
same "seções" "$sections" "$(offered integrador-cli config set '')"
same "seções (get)" "$sections" "$(offered integrador-cli config get '')"
for s in $sections; do
  keys="$(awk -v s="$s" '$1 == s { print $2 }' <<<"$table" | sort -u)"
  same "chaves de $s" "$keys" "$(offered integrador-cli config set "$s" '')"
  same "chaves de $s (minúsculas)" "$keys" "$(offered integrador-cli config get "${s,,}" '')"
done

# Keys the code names as a literal pair (section, key) and the man page's SECTION/KEY
# mentions are in that table.
named="$(grep -rhoE '\("(CONEXAO|EMPRESA|VIAGEM|API|GEOLOCALIZACAO|MAPA)"\), *(QStringLiteral|QLatin1String)\("[A-Z_]+"\)' \
           "$source_dir/src" | sed -E 's/^\("([A-Z_]+)"\).*\("([A-Z_]+)"\)$/\1 \2/' | sort -u)"
[ "$(wc -l <<<"$named")" -ge 10 ] || problem "nenhuma leitura de configuração encontrada no código: $named"
mentioned="$(grep -oE '\b[A-Z]{3,}/[A-Z_]{2,}\b' "$manual" | tr / ' ' | sort -u)"
while read -r pair; do
  [ -z "$pair" ] || grep -qxF "$pair" <<<"$table" || problem "chave $pair fora da tabela do README"
done <<<"$named"$'\n'"$mentioned"

exit $failed
