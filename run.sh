#!/usr/bin/env bash
# The run command: installs what is missing, builds the editor and kestrow-cli, and starts the
# editor, with a file to open where one is given (./run.sh docs/sample.fls).
set -euo pipefail
cd "$(dirname "$0")"

# Without a display Qt would abort with advice about reinstalling the application; say what
# is missing before anything is installed or built.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "./run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set):" \
        "run it in a desktop session or over 'ssh -X'; kestrow-cli needs none" >&2
    exit 1
fi

./scripts/setup.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target kestrow kestrow-cli
exec ./build/app/kestrow "$@"
