#!/bin/bash
# bench_desktop: the client as a whole process against a bare Qt 6 Widgets window
# and against the raw liblinphone dialer, all measured in this one run, under a
# private X server, D-Bus bus and sound server, with the sandbox service, Kamailio
# and the gateway on loopback.
#
#   bench_desktop            (built into BUILD/bench/desktop by CMake; make bench runs it)
#
# Measured, from outside the processes:
#  - start: exec -> first mapped top-level window (an X MapNotify watcher), the CPU
#    time used until then, RSS 2 s after the map, idle CPU over the next 10 s; for
#    the bare window and for the client's login window, each with a fresh HOME
#    and with a warm HOME (one that a previous start has used);
#  - logged in: the client with a remembered automatic login against the sandbox,
#    once its main window is up and its account registered: RSS, idle CPU over 10 s;
#    the raw dialer registered at the same server: the same figures;
#  - in a call: the client dials through its dial pad (keys sent to the X server)
#    and the gateway answers with G.729; CPU over 10 s; the raw dialer makes the
#    same call with the same audio settings (the private sound server, no shared
#    memory, G.729 then PCMU).
# Prints every figure, then the ratios and aims; exits non-zero when an aim is
# missed or a figure could not be measured. The time from INVITE to 200 OK is
# held by bench_telephony.
#
# Environment: QUELMI_BENCH_DESKTOP_RUNS (start runs per program and home, default 5),
# QUELMI_BENCH_KEEP=DIR keeps the logs.
set -u

HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "$HERE/../.." && pwd)
SRC=@QUELMI_SOURCE_DIR@
RUNS=${QUELMI_BENCH_DESKTOP_RUNS:-5}
IDLE_RUNS=2     # start runs (of each kind) that also measure idle CPU
SETTLE_S=2      # RSS is read this long after the window is mapped
WINDOW_S=10     # CPU windows
DIAL=013812345678
RAW_USER=rawdialer
RAW_PASSWORD=rawbench1
DEMO_MOBILE=13800138000
DEMO_PASSWORD=demobench1
MAIN_TITLE="Quelmi网络电话"

CLIENT=$BUILD/src/app/quelmi
BARE=$HERE/quelmi-bare-window
WATCH=$HERE/quelmi-xmapwatch
REMEMBER=$HERE/quelmi-bench-remember
RAW=$BUILD/bench/telephony/quelmi-raw-dialer
SERVICE=$BUILD/sandbox/service/quelmi-sandbox-service
GATEWAY=$BUILD/sandbox/gateway/quelmi-sandbox-gateway
SANDBOX_SIP=$SRC/scripts/sandbox-sip

fail() { echo "bench_desktop: $*" >&2; exit 1; }
for f in "$CLIENT" "$BARE" "$WATCH" "$REMEMBER" "$RAW" "$SERVICE" "$GATEWAY" "$SANDBOX_SIP"; do
    [ -x "$f" ] || fail "missing $f (build the whole bench tree)"
done
for tool in Xvfb dbus-daemon pulseaudio pactl xdotool; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps)"
done
CLK_TCK=$(getconf CLK_TCK)

# --- helpers ----------------------------------------------------------------------------
alive() { [ -e "/proc/$1" ] && ! grep -q '^State:[[:space:]]*Z' "/proc/$1/status" 2>/dev/null; }
rss_kb() { awk '$1 == "VmRSS:" { print $2 }' "/proc/$1/status" 2>/dev/null; }
# keep_maps PID NAME: with QUELMI_BENCH_KEEP, the process's smaps as the figure is read, for comparison
keep_maps() { [ -z "${QUELMI_BENCH_KEEP:-}" ] || cat "/proc/$1/smaps" >"$W/$2.smaps" 2>/dev/null || true; }
cpu_ticks() {  # utime+stime of all threads of $1
    local s
    s=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    s=${s##*) }
    awk '{ print $12 + $13 }' <<<"$s"
}
now() { date +%s.%N; }
# wait (bounded, $2 s) until the command $3... succeeds
wait_for() {
    local i n=$(($2 * 20)) what=$1
    shift 2
    for ((i = 0; i < n; i++)); do
        "$@" && return 0
        sleep 0.05
    done
    echo "bench_desktop: timed out waiting for $what" >&2
    return 1
}
stop_pid() {  # TERM, then KILL after 5 s
    local i
    alive "$1" || return 0
    kill -TERM "$1" 2>/dev/null
    for ((i = 0; i < 50; i++)); do alive "$1" || return 0; sleep 0.1; done
    kill -KILL "$1" 2>/dev/null
    for ((i = 0; i < 30; i++)); do alive "$1" || return 0; sleep 0.1; done
}
# CPU of PID $1 over $2 s as a percentage of one core; empty when it died
cpu_pct() {
    local t1 t2 w1 w2
    t1=$(cpu_ticks "$1") && w1=$(now) || return 1
    sleep "$2"
    t2=$(cpu_ticks "$1") && w2=$(now) || return 1
    awk -v a="$t1" -v b="$t2" -v hz="$CLK_TCK" -v w1="$w1" -v w2="$w2" \
        'BEGIN { printf "%.2f", (b - a) / hz / (w2 - w1) * 100 }'
}
median() { tr ' ' '\n' <<<"$*" | awk 'NF' | sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) exit 1; printf "%g", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

W=$(mktemp -d "${TMPDIR:-/tmp}/quelmi-bench-desktop.XXXXXX") || exit 1
PIDS=()
SIP_STARTED=0
cleanup() {
    local i
    for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do stop_pid "${PIDS[$i]}"; done
    [ $SIP_STARTED = 1 ] && "$SANDBOX_SIP" stop --dir "$W/sip" >/dev/null 2>&1
    if [ -n "${QUELMI_BENCH_KEEP:-}" ]; then mkdir -p "$QUELMI_BENCH_KEEP" && cp -a "$W"/. "$QUELMI_BENCH_KEEP"/; fi
    rm -rf "$W"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# --- the private X server, D-Bus bus and sound server -----------------------------------
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$W/display" >"$W/xvfb.log" 2>&1 </dev/null &
PIDS+=($!)
wait_for "Xvfb" 10 grep -qs '^[0-9]' "$W/display" || exit 1
DISPLAY=:$(head -1 "$W/display")
dbus-daemon --session --nofork --address="unix:path=$W/bus" --print-address=4 4>"$W/bus.address" \
    >"$W/dbus.log" 2>&1 </dev/null &
PIDS+=($!)
wait_for "dbus-daemon" 10 test -s "$W/bus.address" || exit 1
BUS=$(head -1 "$W/bus.address")
mkdir -p "$W/pulse" && chmod 700 "$W/pulse"
XDG_RUNTIME_DIR="$W/pulse" HOME="$W/pulse" DISPLAY= DBUS_SESSION_BUS_ADDRESS= \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --realtime=no --high-priority=no \
    -L module-null-sink -L module-null-source -L module-native-protocol-unix >"$W/pulseaudio.log" 2>&1 </dev/null &
PIDS+=($!)
PULSE="unix:$W/pulse/pulse/native"
wait_for "the sound server" 10 env PULSE_SERVER="$PULSE" pactl info >/dev/null 2>&1 || exit 1
# The client's own sound-client settings (it writes the same file for itself when none is given).
printf '.include /etc/pulse/client.conf\ndisable-shm = yes\n' >"$W/pulse-client.conf"

# --- the sandbox: service, Kamailio, gateway ----------------------------------------------
"$SERVICE" --port 0 --location-port 0 --state "$W/state.db" --client-config "$W/quelmi.conf" \
    --demo-mobile "$DEMO_MOBILE" --demo-password "$DEMO_PASSWORD" --sip-server 127.0.0.1:1 \
    >"$W/service.log" 2>&1 </dev/null &
PIDS+=($!)
wait_for "the sandbox service" 20 grep -qs 'listening:' "$W/service.log" || { cat "$W/service.log" >&2; exit 1; }
SIP_STARTED=1
"$SANDBOX_SIP" start --dir "$W/sip" --port 0 --db "$W/state.db" --gateway "$GATEWAY" --answer-delay-ms 0 \
    --subscriber "$RAW_USER:$RAW_PASSWORD" >"$W/sip.log" 2>&1 || { cat "$W/sip.log" >&2; exit 1; }
SIP=$(sed -n 's/^sip server: //p' "$W/sip.log")
[ -n "$SIP" ] || fail "no SIP server address"
sed -i "s/^server=.*/server=$SIP/" "$W/quelmi.conf"
grep -q "^server=$SIP\$" "$W/quelmi.conf" || fail "the client configuration has no [sip] server"
EVENTS=$W/sip/gateway/events.log

# --- one start under the watcher --------------------------------------------------------
NRUN=0
CUR=
# start HOME CMD...: starts CMD under the watcher; sets CUR (run folder), CPID
start() {
    local home=$1
    shift
    NRUN=$((NRUN + 1))
    CUR=$W/run$NRUN
    mkdir -p "$CUR/rt" "$home" && chmod 700 "$CUR/rt"
    : >"$CUR/report"
    env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME -u SESSION_MANAGER \
        HOME="$home" XDG_RUNTIME_DIR="$CUR/rt" DISPLAY="$DISPLAY" DBUS_SESSION_BUS_ADDRESS="$BUS" \
        PULSE_SERVER="$PULSE" QUELMI_CONFIG="$W/quelmi.conf" QT_QPA_PLATFORM=xcb \
        "$WATCH" "$CUR/report" "$@" >"$CUR/out.log" 2>&1 </dev/null &
    WPID=$!
    PIDS+=($WPID)
    wait_for "the watcher" 10 grep -q '^pid=' "$CUR/report" || return 1
    CPID=$(sed -n 's/^pid=//p' "$CUR/report" | head -1)
    PIDS+=($CPID)
}
# a top-level window (not a pop-up) mapped as the Nth such map or later, with title $2 (any when empty)
mapped() {
    awk -v n="$1" -v t="$2" '/^map / && / override=0 / { k++; if (k >= n && (t == "" || index($0, "title=\"" t "\""))) { print; found = 1; exit } }
        END { exit !found }' "$CUR/report" >/dev/null
}
map_field() {  # value of $3 in the $1-th top-level map line
    awk -v n="$1" '/^map / && / override=0 / { k++; if (k == n) { print; exit } }' "$CUR/report" |
        sed -n "s/.* $2=\([^ ]*\).*/\1/p"
}
finish() {
    stop_pid "$CPID"
    wait "$WPID" 2>/dev/null
}
# window_run KIND HOME IDLE CMD...: one start; appends to the figures of KIND
declare -A FIG
window_run() {
    local kind=$1 home=$2 idle=$3 ms cpu rss pct
    shift 3
    start "$home" "$@" || return 1
    if ! wait_for "the first window of $kind" 20 mapped 1 ""; then finish; return 1; fi
    ms=$(map_field 1 ms)
    cpu=$(map_field 1 cpu_ms)
    sleep "$SETTLE_S"
    rss=$(rss_kb "$CPID")
    pct=
    [ "$idle" = 1 ] && pct=$(cpu_pct "$CPID" "$WINDOW_S")
    finish
    [ -n "$rss" ] || return 1
    FIG[$kind.start_ms]+="$ms " FIG[$kind.start_cpu_ms]+="$cpu " FIG[$kind.rss_kb]+="$rss "
    [ -n "$pct" ] && FIG[$kind.idle_pct]+="$pct "
    printf '  %-12s run %d: start %s ms, start CPU %s ms, RSS %s KiB%s\n' "$kind" "$NRUN" "$ms" "$cpu" "$rss" \
        "${pct:+, idle CPU $pct %}"
}

ERRORS=0
echo "bench_desktop: X :${DISPLAY#:}, SIP $SIP, $RUNS start runs of each kind"
# Fresh homes: a new empty HOME for every start. Bare window and client take turns.
for ((i = 1; i <= RUNS; i++)); do
    idle=0
    [ $i -le $IDLE_RUNS ] && idle=1
    window_run bare.fresh "$W/home-bare-$i" $idle "$BARE" || ERRORS=$((ERRORS + 1))
    window_run client.fresh "$W/home-client-$i" $idle "$CLIENT" || ERRORS=$((ERRORS + 1))
done
# Warm homes: the homes of the first fresh runs, used again.
for ((i = 1; i <= RUNS; i++)); do
    idle=0
    [ $i -le $IDLE_RUNS ] && idle=1
    window_run bare.warm "$W/home-bare-1" $idle "$BARE" || ERRORS=$((ERRORS + 1))
    window_run client.warm "$W/home-client-1" $idle "$CLIENT" || ERRORS=$((ERRORS + 1))
done

# --- logged in and registered, then in a call ----------------------------------------------
LOGIN_HOME=$W/home-login
mkdir -p "$LOGIN_HOME"
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$LOGIN_HOME" "$REMEMBER" "$DEMO_MOBILE" "$DEMO_PASSWORD" ||
    fail "could not remember the demo login"
PJLOG=$LOGIN_HOME/Documents/Quelmi/pjsua.log
registered() { grep -q 'LinphoneRegistrationOk' "$PJLOG" 2>/dev/null; }
# more LINE N: the gateway's events hold more than N lines starting with LINE
more() { [ "$(grep -c "^$1" "$EVENTS" 2>/dev/null)" -gt "$2" ]; }
count() { grep -c "^$1" "$EVENTS" 2>/dev/null; }
# the codec of the call the gateway answered last
codec() { grep '^ANSWERED' "$EVENTS" | tail -1 | sed -n 's/.* codec=\([^ ]*\).*/\1/p'; }

CLIENT_IDLE= CLIENT_RSS= CLIENT_CALL=
start "$LOGIN_HOME" "$CLIENT"
if wait_for "the main window" 30 mapped 2 "$MAIN_TITLE" && wait_for "the client's registration" 15 registered; then
    sleep "$SETTLE_S"
    CLIENT_RSS=$(rss_kb "$CPID")
    keep_maps "$CPID" client-logged-in
    CLIENT_IDLE=$(cpu_pct "$CPID" "$WINDOW_S")
    echo "  client logged in: RSS $CLIENT_RSS KiB, idle CPU $CLIENT_IDLE %"
    # A call through the dial pad: the main window has the keyboard, its dial box the focus.
    before=$(count ANSWERED)
    win=$(DISPLAY=$DISPLAY timeout 10 xdotool search --onlyvisible --name "^$MAIN_TITLE\$" 2>/dev/null | tail -1)
    if [ -n "$win" ]; then
        DISPLAY=$DISPLAY timeout 10 xdotool windowfocus "$win" type --delay 20 "$DIAL" >/dev/null 2>&1
        DISPLAY=$DISPLAY timeout 10 xdotool key Return >/dev/null 2>&1
    fi
    if wait_for "the client's call to be answered" 20 more ANSWERED "$before"; then
        sleep 1
        CLIENT_CALL=$(cpu_pct "$CPID" "$WINDOW_S")
        echo "  client in a call ($(codec)): CPU $CLIENT_CALL %"
        [ "$(codec)" = G729/8000 ] || CLIENT_CALL=
    fi
fi
# The network ends the call (the client is then stopped by a signal, which sends no BYE).
before=$(count RELEASED)
[ -n "$CLIENT_CALL" ] && "$SANDBOX_SIP" command --dir "$W/sip" hangup >/dev/null 2>&1 &&
    wait_for "the gateway to release the call" 10 more RELEASED "$before"
finish

RAW_IDLE= RAW_RSS= RAW_CALL=
raw_start() {  # raw_start LABEL [NUMBER]
    mkdir -p "$W/raw-$1"
    : >"$W/raw-$1.log"
    env PULSE_SERVER="$PULSE" PULSE_CLIENTCONFIG="$W/pulse-client.conf" \
        "$RAW" "$W/raw-$1" "$SIP" "$RAW_USER" "$RAW_PASSWORD" ${2:+"$2"} >"$W/raw-$1.log" 2>&1 </dev/null &
    RPID=$!
    PIDS+=($RPID)
}
raw_start idle
if wait_for "the raw dialer's registration" 15 grep -qs '^REGISTERED' "$W/raw-idle.log"; then
    sleep "$SETTLE_S"
    RAW_RSS=$(rss_kb "$RPID")
    keep_maps "$RPID" raw-registered
    RAW_IDLE=$(cpu_pct "$RPID" "$WINDOW_S")
    echo "  raw dialer registered: RSS $RAW_RSS KiB, idle CPU $RAW_IDLE %"
fi
stop_pid "$RPID"
before=$(count RELEASED)
raw_start call "$DIAL"
if wait_for "the raw dialer's call to be answered" 20 grep -qs '^ANSWERED' "$W/raw-call.log"; then
    sleep 1
    RAW_CALL=$(cpu_pct "$RPID" "$WINDOW_S")
    echo "  raw dialer in a call ($(codec)): CPU $RAW_CALL %"
    [ "$(codec)" = G729/8000 ] || RAW_CALL=
fi
stop_pid "$RPID"
wait_for "the gateway to release the call" 10 more RELEASED "$before" || true

# --- figures, ratios, aims ----------------------------------------------------------------
STATUS=0
echo
echo "Medians (start figures over $RUNS runs, idle CPU over $IDLE_RUNS runs of ${WINDOW_S} s)"
for kind in bare.fresh client.fresh bare.warm client.warm; do
    printf '  %-12s start %6s ms  start CPU %5s ms  RSS %7s KiB  idle CPU %5s %%\n' "$kind" \
        "$(median ${FIG[$kind.start_ms]:-})" "$(median ${FIG[$kind.start_cpu_ms]:-})" \
        "$(median ${FIG[$kind.rss_kb]:-})" "$(median ${FIG[$kind.idle_pct]:-})"
done
echo "  logged in:   client RSS ${CLIENT_RSS:-?} KiB, idle ${CLIENT_IDLE:-?} %;" \
    "raw dialer RSS ${RAW_RSS:-?} KiB, idle ${RAW_IDLE:-?} %"
echo "  in a call:   client ${CLIENT_CALL:-?} %, raw dialer ${RAW_CALL:-?} %"
echo
echo "Aims (ratios in this run)"
# aim NAME VALUE OP LIMIT UNIT: prints and checks VALUE OP LIMIT
aim() {
    local held
    if [ -z "$2" ] || [ -z "$4" ]; then
        printf '  %-44s not measured  AIM MISSED\n' "$1"
        STATUS=1
        return
    fi
    held=$(awk -v v="$2" -v l="$4" -v op="$3" 'BEGIN { print (op == "<=" ? v <= l : v < l) ? 1 : 0 }')
    printf '  %-44s %8.2f%s (aim: %s %s%s)%s\n' "$1" "$2" "$5" "$3" "$4" "$5" "$([ "$held" = 1 ] || echo '  AIM MISSED')"
    [ "$held" = 1 ] || STATUS=1
}
ratio() { [ -n "$1" ] && [ -n "$2" ] && awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.3f", a / b }'; }
for home in fresh warm; do
    aim "start to login window, $home HOME / bare" \
        "$(ratio "$(median ${FIG[client.$home.start_ms]:-})" "$(median ${FIG[bare.$home.start_ms]:-})")" "<=" 2.5 x
    aim "start CPU, $home HOME / bare" \
        "$(ratio "$(median ${FIG[client.$home.start_cpu_ms]:-})" "$(median ${FIG[bare.$home.start_cpu_ms]:-})")" "<=" 2.5 x
done
aim "idle CPU logged in (% of a core)" "$CLIENT_IDLE" "<=" 0.5 " %"
aim "idle CPU logged in / raw dialer registered" "$(ratio "$CLIENT_IDLE" "$RAW_IDLE")" "<" 1 x
aim "RSS logged in (MiB)" "$([ -n "$CLIENT_RSS" ] && awk -v k="$CLIENT_RSS" 'BEGIN { printf "%.1f", k / 1024 }')" "<=" 90 " MiB"
aim "RSS logged in / raw dialer registered" "$(ratio "$CLIENT_RSS" "$RAW_RSS")" "<=" 1.4 x
aim "CPU in a G.729 call / raw dialer" "$(ratio "$CLIENT_CALL" "$RAW_CALL")" "<=" 1.1 x
if [ $ERRORS -gt 0 ]; then
    echo "  $ERRORS start run(s) failed"
    STATUS=1
fi
[ $STATUS = 0 ] && echo "bench_desktop: every aim held" || echo "bench_desktop: an aim was missed or not measured"
exit $STATUS
