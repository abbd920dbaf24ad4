#!/usr/bin/env bash
# deb.sh BUILD_DIR JOBS: builds what the Debian package holds (the program
# and its data, not the tests) where it changed, then the package
# BUILD_DIR/pksm_<version>_amd64.deb. It shows what is built anew and the
# package's name; errors in full. The same commit gives the same package,
# byte for byte (data/cpackproject.cmake.in).
set -euo pipefail
build="$1"
jobs="$2"
cmake --build "$build" -j "$jobs" --target package_contents |
  { grep -v -e '\] Built target ' -e '\] Automatic MOC for target ' || true; }
cd "$build"
cpack -G DEB | { grep -e '^CPack: - package: ' -e 'Warning' -e 'Error' || true; }
