#!/usr/bin/env bash
# The main job: builds libvelt.so and velt.dll and lists what each exports.
# Installs what is missing first (see scripts/bootstrap.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh

for preset in native win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target velt
done

echo "libvelt.so exports:"
nm -D --defined-only build/native/bin/libvelt.so | awk '{print "  " $3}'
echo "velt.dll exports:"
i686-w64-mingw32-objdump -p build/win32/bin/velt.dll |
  awk '/\[Ordinal\/Name Pointer\] Table/ {t = 1; next} t && NF == 0 {t = 0} t {print "  " $NF}'
