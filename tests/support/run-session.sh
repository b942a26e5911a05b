#!/usr/bin/env bash
# Runs a test program under a private X server and a private session bus, with a
# fresh home and runtime folder, so nothing of the caller's desktop leaks in.
# LUMVA_TEST_SCREEN sets the screen (default 1280x1024x24).
set -euo pipefail
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" XDG_CONFIG_HOME="$scratch/home/.config"
unset DBUS_SESSION_BUS_ADDRESS
exec xvfb-run -a -s "-screen 0 ${LUMVA_TEST_SCREEN:-1280x1024x24}" dbus-run-session -- "$@"
