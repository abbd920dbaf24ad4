#!/usr/bin/env bash
# Starts the program in its own folder, where the shipped catalogues are.
# Without a desktop the program itself says so and exits with 2.
set -euo pipefail
dir="$1"
cd "$dir"
exec ./pksm
