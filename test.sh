#!/usr/bin/env bash
# The test command: installs what is missing, builds out of source into build/ and runs the
# whole test suite; builds the Debian package exactly as ./package.sh does (a Release build
# with the compiler's warnings left as warnings, as a user's or a packager's) and checks its
# installed tree and the package; then runs the suite again built with the address and
# undefined-behaviour sanitizers, and runs each fuzz target for a bounded time. In the test
# command's own builds warnings are errors (KESTROW_WERROR).
set -euo pipefail
cd "$(dirname "$0")"

./scripts/setup.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROW_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
# The package's build is the user's; the test command still takes none of its warnings.
mkdir -p build-package
./package.sh 2>&1 | tee build-package/package.log
! grep -n "warning:" build-package/package.log || { echo "the package's build warns" >&2; exit 1; }
./scripts/check_install.sh build-package

./scripts/sanitize.sh
./scripts/fuzz.sh
