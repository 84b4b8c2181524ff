#!/bin/sh
# Configuring without GTK 3 or WebKitGTK must fail with a clear message,
# not pass with no program to build.
#   requires_gtk.sh CMAKE SOURCE_DIR WORK_DIR
set -u
cmake=$1 src=$2 work=$3
real=$(command -v pkg-config) || { echo "skipped: no pkg-config"; exit 77; }
rm -rf "$work" && mkdir -p "$work/bin"
for hidden in gtk+-3.0 webkit2gtk-4.1; do
  cat >"$work/bin/pkg-config" <<WRAP
#!/bin/sh
for a in "\$@"; do [ "\$a" = "$hidden" ] && exit 1; done
exec "$real" "\$@"
WRAP
  chmod +x "$work/bin/pkg-config"
  rm -rf "$work/build"
  if "$cmake" -S "$src" -B "$work/build" -G Ninja -DPKG_CONFIG_EXECUTABLE="$work/bin/pkg-config" \
      -DNORLA_TESTS=OFF -DNORLA_BENCH=OFF >"$work/log" 2>&1; then
    echo "configure passed without $hidden"; exit 1
  fi
  grep -q "Norla needs GTK 3 (gtk+-3.0), WebKitGTK 4.1 (webkit2gtk-4.1)" "$work/log" ||
    { echo "no clear message without $hidden:"; cat "$work/log"; exit 1; }
done
rm -rf "$work"
echo "ok"
