#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMELVORA_TESTS=OFF -DMELVORA_BENCH=OFF
cmake --build build --target melvora
exec ./build/app/melvora
