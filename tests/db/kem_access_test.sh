#!/usr/bin/env bash
# The terminal's account kem against the running demo server: a dialogue through all four actions,
# a 100,000-character code read back whole, sessions kept apart, the result columns' types, and no
# way into any table. Server on 127.0.0.1, port from REJESTRATOR_DB_PORT.
# „” below are the procedure's own quotation marks, not mistyped shell quotes.
# shellcheck disable=SC1111
set -euo pipefail

host=127.0.0.1
port=${REJESTRATOR_DB_PORT:-3306}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() {
  printf 'kem_access_test: FAIL: %s\n' "$*" >&2
  exit 1
}

client() {
  mariadb --no-defaults --protocol=TCP -h "$host" -P "$port" "$@"
}

# Rows raw and tab-separated, no headers: text comes back byte for byte.
kem() {
  client -u kem -p'trewopinu$%' --default-character-set=utf8mb4 --batch --raw --skip-column-names "$@"
}

# For failure messages: long texts cut short, tabs made visible.
clip() {
  local s=$1
  if ((${#s} > 160)); then s="${s:0:160}… (${#1} characters)"; fi
  s=${s//$'\t'/⇥}
  printf '»%s«' "${s//$'\n'/⏎}"
}

# A SQL string literal's body: backslashes and single quotes escaped.
quote() {
  printf '%s' "$1" | sed -e 's/\\/\\\\/g' -e "s/'/\\\\'/g"
}

call() {
  printf "CALL tovan.pr_k_zad_barcode('%s', '%s', '', '');\n" "$1" "$(quote "${2-}")"
}

put() {
  local code
  for code; do call DLG.put.code "$code"; done
}

# Views are preceded by a marker row, so each view's rows can be picked out of the output and any
# result set from another action shows up as an extra row.
view_n() {
  printf "SELECT '== %s';\n" "$1"
  call DLG.Select.view.n
}
view_p() {
  printf "SELECT '== %s';\n" "$1"
  call DLG.Select.view.p
}

# run NAME: feeds $tmp/NAME.sql to one kem session.
run() {
  kem <"$tmp/$1.sql" >"$tmp/$1.out" 2>"$tmp/$1.err" || fail "session $1 failed: $(cat "$tmp/$1.err")"
  [[ $(head -c 3 "$tmp/$1.out") == '== ' ]] || fail "session $1: rows before the first view: $(clip "$(head -n 3 "$tmp/$1.out")")"
}

section() {
  sed -n "/^== $2\$/,/^== /{/^== /!p}" "$tmp/$1.out"
}

guid_re='^\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}$'

# check_n RUN SECTION PICK TASK TITLE MSG MSG_TYP: one view.n row; its dialogue id goes to $guid.
check_n() {
  local out=$1 name=$2 text want
  shift 2
  [[ $(section "$out" "$name" | wc -l) == 1 ]] || fail "$out/$name: view.n must give one row, got $(clip "$(section "$out" "$name")")"
  text=$(section "$out" "$name")
  guid=${text:0:38}
  [[ $guid =~ $guid_re ]] || fail "$out/$name: UserGUID $(clip "$guid") is not a braced upper-case GUID"
  want=$(printf '\t%s' "$@")
  [[ ${text:38} == "$want" ]] || fail "$out/$name: view.n gave $(clip "${text:38}"), want $(clip "$want")"
}

# check_p RUN SECTION [ROW...]: the people, rows as "name<TAB>number".
check_p() {
  local out=$1 name=$2 got want
  shift 2
  got=$(section "$out" "$name")
  want=$(printf '%s\n' "$@")
  [[ $got == "$want" ]] || fail "$out/$name: view.p gave $(clip "$got"), want $(clip "$want")"
}

client -u kem -p'trewopinu$%' -e 'DO 1' 2>"$tmp/login.err" ||
  fail "cannot log in as kem on $host:$port (is scripts/db start done?): $(cat "$tmp/login.err")"

# --- One session through all four actions ----------------------------------------------------------

# 40 characters of everything that could break quoting or a statement, 2500 times.
unit=$'ąćęłńóśźż ĄĆĘŁŃÓŚŹŻ \' " \\\\ % ; -- /* */ '
long=
for ((i = 0; i < 2500; i++)); do long+=$unit; done
[[ $(printf '%s' "$long" | LC_ALL=C.UTF-8 wc -m) == 100000 ]] || fail "the long code is not 100,000 characters"

{
  call DLG.Init
  put P1003 P1001 P1003 OP-SPA ZL/2026/0001
  view_n n1
  view_p p1
  put '<OK>'
  view_n n2
  view_p p2
  put P1001 P1003 ZL/2026/0001 '<OK>'
  view_n n3
  put P1002
  view_n n3a
  put ZL/2026/0003 "$long"
  view_n n4
  view_p p4
  put '<Anuluj>'
  view_n n5
  view_p p5
  put P1004
  view_p p6
} >"$tmp/s1.sql"
run s1

title='Rama spawana – seria próbna'
check_n s1 n1 OP-SPA ZL/2026/0001 "$title" '' ''
first=$guid
check_p s1 p1 $'Łęcki Ścibor\t1003' $'Żółć Łukasz\t1001'

# Both people are registered twice on one task: whatever was open before is closed, and back.
text=$(section s1 n2)
confirmation_re=$'^\t\t\tZarejestrowano: start ([0-9]+), stop ([0-9]+)\t\t$'
[[ ${text:38} =~ $confirmation_re ]] ||
  fail "s1/n2: after <OK> view.n gave $(clip "${text:38}"), want empty codes and message, and a confirmation title"
started=${BASH_REMATCH[1]} stopped=${BASH_REMATCH[2]}
((started + stopped == 2)) || fail "s1/n2: two people but $started started and $stopped stopped"
check_n s1 n2 '' '' "Zarejestrowano: start $started, stop $stopped" '' ''
check_p s1 p2
check_n s1 n3 '' '' "Zarejestrowano: start $stopped, stop $started" '' ''
check_n s1 n3a '' '' '' '' ''

check_n s1 n4 '' ZL/2026/0003 'Obudowa szafy sterowniczej' "Nieznany kod: „${long}”." BLAD
check_p s1 p4 $'Wójcik Małgorzata\t1002'
check_n s1 n5 '' '' '' "Anulowano – nieznany kod: „${long}”." INFO
check_p s1 p5
check_p s1 p6 $'Nowak Anna Maria\t1004'
for name in n2 n3 n3a n4 n5; do
  [[ $(section s1 $name) == "$first"* ]] || fail "s1/$name: the dialogue id changed within the session"
done

# --- A new session without DLG.Init starts empty and apart -----------------------------------------

{
  view_n m1
  view_p m2
} >"$tmp/s2.sql"
run s2
check_n s2 m1 '' '' '' '' ''
[[ $guid != "$first" ]] || fail "s2: the new session got the first session's dialogue $guid"
check_p s2 m2

# --- What each sequence of codes leaves in view.n, each from a fresh dialogue -----------------------

# codes ('' is an empty code) | Pick_Code | K_ZAD_Code | Title | Msg | Msg_typ
cases=(
  "''                          |        |              |                             | Pusty kod.                       | BLAD"
  "<OK>                        |        |              |                             | Brak zadania i osób.             | BLAD"
  "P1001 <OK>                  |        |              |                             | Brak zadania.                    | BLAD"
  "OP-SPA ZL/2026/0001 <OK>    | OP-SPA | ZL/2026/0001 | $title                      | Brak osób.                       | BLAD"
  "P1001 <OK> <Anuluj>         |        |              |                             | Anulowano – brak zadania.        | INFO"
  "<OK> <Anuluj> <Anuluj>      |        |              |                             | Anulowano – brak zadania i osób. | INFO"
  "P1001 OP-SPA <Anuluj>       |        |              |                             |                                  |"
  "OP-ŁĄCZ                     | OP-ŁĄCZ|              |                             |                                  |"
  "OP-LACZ                     |        |              |                             | Nieznany kod: „OP-LACZ”.         | BLAD"
  "zl/2026/0001                |        |              |                             | Nieznany kod: „zl/2026/0001”.    | BLAD"
  "OP-SPA ZL/2026/0001 xyz     | OP-SPA | ZL/2026/0001 | $title                      | Nieznany kod: „xyz”.             | BLAD"
  "xyz OP-SPA                  | OP-SPA |              |                             |                                  |"
  "ZL/2026/0001 ZL/2026/0002   |        | ZL/2026/0002 | Wspornik gięty ocynkowany – 40 szt. |                          |"
)

trim() {
  local s=$1
  s=${s#"${s%%[![:space:]]*}"}
  printf '%s' "${s%"${s##*[![:space:]]}"}"
}

{
  for i in "${!cases[@]}"; do
    call DLG.Init
    for code in $(trim "${cases[i]%%|*}"); do
      [[ $code == "''" ]] && code=
      put "$code"
    done
    view_n "c$i"
  done
} >"$tmp/s3.sql"
run s3
declare -A seen=()
for i in "${!cases[@]}"; do
  IFS='|' read -r _ pick task ttl msg typ <<<"${cases[i]}"
  check_n s3 "c$i" "$(trim "$pick")" "$(trim "$task")" "$(trim "$ttl")" "$(trim "$msg")" "$(trim "$typ")"
  [[ -z ${seen[$guid]-} ]] || fail "s3/c$i: DLG.Init kept the dialogue id $guid"
  seen[$guid]=1
done

# --- Result columns as a client sees them: name, type, length in the client's character set -------

column_types() {
  client -u kem -p'trewopinu$%' --default-character-set="$1" --column-type-info --table \
    -e "CALL tovan.pr_k_zad_barcode('$2', '', '', '')" |
    awk '/^Field/ { gsub(/`/, "", $3); name = $3 } /^Type:/ { type = $2 } /^Length:/ { print name, type, $2 }'
}

# charset action | expected columns
type_cases=(
  "utf8mb4 DLG.Select.view.n | UserGUID VAR_STRING 152, Pick_Code VAR_STRING 600, K_ZAD_Code VAR_STRING 600, Title VAR_STRING 600, Msg BLOB 67108860, Msg_typ VAR_STRING 600"
  "cp1250  DLG.Select.view.n | UserGUID VAR_STRING 38, Pick_Code VAR_STRING 150, K_ZAD_Code VAR_STRING 150, Title VAR_STRING 150, Msg BLOB 16777215, Msg_typ VAR_STRING 150"
  "utf8mb4 DLG.Select.view.p | NazwiskoImiona VAR_STRING 600, NrEwidencyjny VAR_STRING 40"
  "cp1250  DLG.Select.view.p | NazwiskoImiona VAR_STRING 150, NrEwidencyjny VAR_STRING 10"
)
for c in "${type_cases[@]}"; do
  read -r charset action _ <<<"${c%%|*}"
  want=$(trim "${c#*|}")
  got=$(column_types "$charset" "$action" | paste -sd, | sed 's/,/, /g')
  [[ $got == "$want" ]] || fail "$action as $charset: columns $(clip "$got"), want $(clip "$want")"
done

# --- kem may run the procedure and nothing else ----------------------------------------------------

# expect_error NUMBER WORDS SQL: the statement fails with that error, whose text holds WORDS.
expect_error() {
  local err
  if err=$(kem -e "$3" 2>&1 >/dev/null); then fail "kem could run: $3"; fi
  [[ $err =~ ERROR\ ([0-9]+)\ \( && ${BASH_REMATCH[1]} == "$1" && $err == *"$2"* ]] ||
    fail "$3: want error $1 ($2), got: $err"
}

# The table list comes from the test account, so a table added later is covered too.
tables=$(client -u kem_test -pkem_test_pw --batch --skip-column-names \
  -e "SELECT table_name FROM information_schema.tables WHERE table_schema = 'tovan' ORDER BY 1")
[[ $tables == *dziennik_wywolan* ]] || fail "kem_test does not see the tovan tables: $(clip "$tables")"

# error | statement
denied=(
  "1142 | INSERT INTO tovan.osoby (nazwisko_imiona, nr_ewidencyjny, kod) VALUES ('X', 'X', 'X')"
  "1142 | UPDATE tovan.dialogi SET komunikat = 'x'"
  "1142 | DELETE FROM tovan.rejestracje"
  "1142 | TRUNCATE TABLE tovan.dziennik_wywolan"
  "1142 | CREATE TABLE tovan.kem_tabela (a INT)"
  "1142 | DROP TABLE tovan.zadania"
  "1142 | SELECT * FROM tovan_test.dowolna"
  "1044 | CREATE PROCEDURE tovan.kem_procedura() SELECT 1"
  "1044 | DROP DATABASE tovan"
  "1370 | CALL tovan.pr_dlg_wyczysc('x')"
  "1370 | CALL tovan.pr_dlg_kod('x', 'P1001')"
)
for t in $tables; do denied+=("1142 | SELECT * FROM tovan.$t"); done
for d in "${denied[@]}"; do
  expect_error "$(trim "${d%%|*}")" denied "$(trim "${d#*|}")"
done

# A refused call is still logged: each call is one transaction, committed before the refusal.
logged() {
  client -u kem_test -pkem_test_pw --batch --skip-column-names \
    -e "SELECT COUNT(*) FROM tovan.dziennik_wywolan WHERE akcja = 'DLG.select.view.n'"
}
before=$(logged)
expect_error 1644 'nieznana akcja „DLG.select.view.n”' "CALL tovan.pr_k_zad_barcode('DLG.select.view.n', '', '', '')"
after=$(logged)
((after == before + 1)) || fail "the refused call was logged $((after - before)) times, want once"

echo "kem_access_test: ok"
