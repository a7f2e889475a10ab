#!/usr/bin/env bash
# bench/history-at-scale: how long orbisk-service takes to answer a page of a
# long channel, at each history size in SIZES (default 1M and 10M messages in
# #general, next to 99 more channels of 1,000 messages each).
#
# For each size it starts build/bin/orbisk-service (ORBISK_SERVICE_BIN) on a
# loopback port with a fresh data folder and the demo seed, creates the other
# channels through the API, stops the service, writes the history straight into
# its database with sqlite3 (posting 10M messages over HTTP would take hours),
# starts it again and times RUNS requests per page kind with curl after three
# warm-up requests: the bootstrap, the newest page, the oldest page, a page in
# the middle (before the middle sequence) and the page after the middle. It
# prints the median and the 90th percentile in milliseconds. Needs sqlite3 and
# curl and python3; takes about a minute per 10M messages and 1.5 GB of disk in TMPDIR.
set -euo pipefail
cd "$(dirname "$0")/.."

BINARY=${ORBISK_SERVICE_BIN:-build/bin/orbisk-service}
SIZES=${SIZES:-"1000000 10000000"}
RUNS=${RUNS:-21}
OTHER_CHANNELS=99
OTHER_MESSAGES=1000

[[ -x $BINARY ]] || { echo "history-at-scale: $BINARY is missing: run make native first" >&2; exit 1; }
for tool in sqlite3 curl python3; do
  command -v "$tool" >/dev/null || { echo "history-at-scale: $tool is missing (apt install $tool)" >&2; exit 1; }
done

data=""
service_pid=""
cleanup() {
  [[ -n $service_pid ]] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null
  [[ -n $data ]] && rm -rf "$data"
  return 0
}
trap cleanup EXIT

start_service() {
  rm -f "$data/ports"
  "$BINARY" --port auto --ui-port 0 --ports-file "$data/ports" --data "$data" --seed demo \
    >>"$data/service.log" 2>&1 &
  service_pid=$!
  for _ in $(seq 200); do
    [[ -s $data/ports ]] && break
    sleep 0.05
  done
  [[ -s $data/ports ]] || { echo "history-at-scale: the service did not start:" >&2; cat "$data/service.log" >&2; exit 1; }
  port=$(sed -E 's/.*"port":([0-9]+).*/\1/' "$data/ports")
  api="http://127.0.0.1:$port"
}

stop_service() {
  kill "$service_pid"
  wait "$service_pid" || true
  service_pid=""
}

# Reads one value from the JSON on stdin: json_value 'expression over d'.
json_value() { python3 -c "import json, sys; d = json.load(sys.stdin); print($1)"; }

sign_in() {
  token=$(curl -sf "$api/auth/login" -H 'Content-Type: application/json' \
    -d '{"email":"demo@orbisk.dev","password":"orbisk-demo"}' | json_value 'd["token"]')
}

# Prints "median p90" in milliseconds of RUNS timed requests to $1.
time_requests() {
  local url=$1
  for _ in 1 2 3; do curl -sf -o /dev/null -H "Authorization: Bearer $token" "$url"; done
  for _ in $(seq "$RUNS"); do
    curl -sf -o /dev/null -w '%{time_total}\n' -H "Authorization: Bearer $token" "$url"
  done | sort -n | awk '{ t[NR] = $1 * 1000 } END {
    printf "%8.2f %8.2f", t[int((NR + 1) / 2)], t[int(NR * 0.9 + 0.5)] }'
}

echo "history-at-scale: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), $RUNS runs per figure"
for size in $SIZES; do
  data=$(mktemp -d "${TMPDIR:-/tmp}/orbisk-history-XXXXXX")
  start_service
  sign_in
  general=$(curl -sf "$api/chat/channels" -H "Authorization: Bearer $token" |
    json_value 'next((c["id"] for c in d["channels"] if c["name"] == "general"), "")')
  [[ -n $general ]] || { echo "history-at-scale: no #general in the demo seed" >&2; exit 1; }
  for i in $(seq "$OTHER_CHANNELS"); do
    curl -sf -o /dev/null "$api/chat/channels" -H "Authorization: Bearer $token" \
      -H 'Content-Type: application/json' -d "{\"name\":\"history-$i\"}"
  done
  stop_service

  started=$(date +%s)
  sqlite3 "$data/orbisk.db" >/dev/null <<SQL
PRAGMA journal_mode = WAL;
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $size)
INSERT INTO messages (channel_id, user_id, text, created_at)
  SELECT '$general', 'history-bench', 'message ' || i, 1700000000000 + i FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $OTHER_MESSAGES)
INSERT INTO messages (channel_id, user_id, text, created_at)
  SELECT c.id, 'history-bench', 'message ' || n.i, 1700000000000 + n.i
  FROM channels c, n WHERE c.name LIKE 'history-%';
COMMIT;
SQL
  read -r first last < <(sqlite3 -separator ' ' "$data/orbisk.db" \
    "SELECT MIN(id), MAX(id) FROM messages WHERE channel_id = '$general'")
  middle=$(((first + last) / 2))
  echo
  echo "#general with $size messages, $OTHER_CHANNELS more channels of $OTHER_MESSAGES (written in $(($(date +%s) - started)) s, database $(du -sh "$data" | cut -f1))"
  start_service
  sign_in
  base="$api/chat/channels/$general"
  printf '  %-34s %8s %8s\n' "request" "median" "p90 (ms)"
  printf '  %-34s %s\n' "bootstrap" "$(time_requests "$base/bootstrap?limit=50")"
  printf '  %-34s %s\n' "newest page" "$(time_requests "$base/messages/paginated?limit=50")"
  printf '  %-34s %s\n' "oldest page (after 0)" "$(time_requests "$base/messages/paginated?afterSeq=0&limit=50")"
  printf '  %-34s %s\n' "middle page (before the middle)" "$(time_requests "$base/messages/paginated?beforeSeq=$middle&limit=50")"
  printf '  %-34s %s\n' "page after the middle" "$(time_requests "$base/messages/paginated?afterSeq=$middle&limit=50")"
  stop_service
  rm -rf "$data"
  data=""
done
