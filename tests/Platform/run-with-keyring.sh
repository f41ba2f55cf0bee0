#!/usr/bin/env bash
# Runs a command on a private session bus with a fresh gnome-keyring whose login
# keyring is created unlocked (empty password), in a throw-away home folder.
set -euo pipefail
home=$(mktemp -d "${TMPDIR:-/tmp}/sorvik-keyring-XXXXXX")
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/runtime"
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
       XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" SORVIK_KEYRING_SESSION=1
unset DISPLAY WAYLAND_DISPLAY
dbus-run-session -- bash -c '
  echo "" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  # The daemon forks before it owns its name: wait so the command finds this
  # daemon instead of having the bus start a second, locked one.
  for attempt in $(seq 50); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
      grep -q "boolean true" && break
    sleep 0.1
  done
  exec "$@"' keyring "$@"
