#!/usr/bin/env bash
# Runs a command against a private PulseAudio server: no system or user configuration
# (-n), a null sink as the default output and the native protocol on a socket in a
# throw-away runtime folder. PortAudio reaches it through ALSA's pulse plugin. The
# command finds the sink's monitor in SORVIK_TEST_SOUND_SERVER_MONITOR and parec in
# SORVIK_TEST_PAREC. A second null sink stands in for a microphone: its monitor is the default
# source, and what is played into the sink SORVIK_TEST_SOUND_SERVER_MICROPHONE (with paplay,
# in SORVIK_TEST_PAPLAY) is what the studio records.
set -euo pipefail
home=$(mktemp -d "${TMPDIR:-/tmp}/sorvik-sound-XXXXXX")
server=
cleanup() {
  [[ -n $server ]] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT
mkdir -m 700 "$home/runtime"
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/runtime" \
       PULSE_RUNTIME_PATH="$home/runtime/pulse" PULSE_SERVER="unix:$home/runtime/native"
unset DISPLAY WAYLAND_DISPLAY
# A loaded machine must not starve the rig: the command, with the parec it starts, runs ahead
# of ordinary work where the machine allows it.
ahead=()
nice -n -10 true 2>/dev/null && ahead=(nice -n -10)
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disallow-exit \
  --log-target=stderr --log-level=error \
  -L "module-null-sink sink_name=sorvik_test rate=48000 format=float32le channels=2" \
  -L "module-null-sink sink_name=sorvik_mic rate=48000 format=float32le channels=2" \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$home/runtime/native" \
  2>"$home/server.log" &
server=$!
for attempt in $(seq 100); do
  pactl info >/dev/null 2>&1 && break
  if ! kill -0 "$server" 2>/dev/null; then
    cat "$home/server.log" >&2
    exit 1
  fi
  sleep 0.1
done
# The server's sink threads ask for real-time priority themselves; the thread that serves the
# clients does not. Left alone, a busy machine starves it and the clients hear gaps.
chrt --all-tasks --rr --pid 10 "$server" 2>/dev/null || true
pactl set-default-sink sorvik_test
pactl set-default-source sorvik_mic.monitor
export SORVIK_TEST_SOUND_SERVER_MONITOR=sorvik_test.monitor SORVIK_TEST_PAREC=$(command -v parec) \
       SORVIK_TEST_SOUND_SERVER_MICROPHONE=sorvik_mic SORVIK_TEST_PAPLAY=$(command -v paplay)
"${ahead[@]}" "$@"
