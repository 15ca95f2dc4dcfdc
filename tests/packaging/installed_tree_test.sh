#!/usr/bin/env bash
# Installs the build into a scratch prefix and into a Debian package, and runs what a user runs
# first from each with an empty environment: nothing may lean on the build tree or on a variable.
# The example program is built against the installed library twice, as a program outside the tree
# would be: with CMake's find_package and with pkg-config.
#   installed_tree_test.sh BUILD_DIR SOURCE_DIR SCRATCH_DIR
set -euo pipefail
build=$1
source_dir=$2
scratch=$3
rm -rf "$scratch"
mkdir -p "$scratch/home"
triplet=$(gcc -print-multiarch)

check_tree() { # ROOT: a prefix holding bin/, lib/<triplet>/ and share/
  local root=$1 home=$scratch/home
  local clean=(env -i "HOME=$home" PATH=/usr/bin:/bin)
  for f in bin/zeldcam "lib/$triplet/gstreamer-1.0/libgstzeldcam.so" "lib/$triplet/zeldcam/libOrvexProp.so" \
    "lib/$triplet/zeldcam/libm4r_cam.so" share/man/man1/zeldcam.1 share/bash-completion/completions/zeldcam \
    share/zeldcam/profiles/color-f7.json include/zeldcam/zeldcam.h "lib/$triplet/libzeldcam.so.3" \
    "lib/$triplet/pkgconfig/zeldcam.pc" "lib/$triplet/cmake/zeldcam/zeldcamConfig.cmake"; do
    [ -f "$root/$f" ] || { echo "missing $root/$f"; exit 1; }
  done
  "${clean[@]}" "$root/bin/zeldcam" capture --format RGB3 --frames 2 --output "$scratch/frames/"
  [ -f "$scratch/frames/frame-000001.png" ] || { echo "no frames written"; exit 1; }
  # The plug-in and the page server are the installed ones, found without ZELDCAM_PLUGIN and
  # ZELDCAM_PROPPAGES.
  "${clean[@]}" "$root/bin/zeldcam" items --json | grep -q '"Exposure"'
  "${clean[@]}" "$root/bin/zeldcam" pages register | grep -q "$root/lib/$triplet/zeldcam/libOrvexProp.so"
  "${clean[@]}" "$root/bin/zeldcam" --camera "$root/share/zeldcam/profiles/mono-fixed.json" formats | grep -q Y800
  "${clean[@]}" "GST_PLUGIN_PATH=$root/lib/$triplet/gstreamer-1.0" "GST_REGISTRY=$scratch/gst-registry.bin" \
    gst-launch-1.0 -q zeldcamsrc num-buffers=2 ! fakesink
  rm -rf "$scratch/frames" "$home"/*
}

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
check_tree "$scratch/prefix"

grab_runs() { # PROGRAM [ENV...]: lists, sets a control and saves ten pictures in a folder of its own
  local program=$1 run=$scratch/grab-run
  shift
  rm -rf "$run" && mkdir -p "$run"
  (cd "$run" && env -i "HOME=$scratch/home" PATH=/usr/bin:/bin "$@" "$program") | grep -q "^dropped "
  [ -f "$run/grab-9.pgm" ] || { echo "$program saved no pictures"; exit 1; }
}
cmake -S "$source_dir/client/examples" -B "$scratch/grab-cmake" -G Ninja \
  -DCMAKE_PREFIX_PATH="$scratch/prefix" >/dev/null
cmake --build "$scratch/grab-cmake" >/dev/null
grab_runs "$scratch/grab-cmake/grab"
libdir=$scratch/prefix/lib/$triplet
g++ -o "$scratch/grab-pkg-config" "$source_dir/client/examples/grab.cpp" \
  $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs zeldcam)
grab_runs "$scratch/grab-pkg-config" "LD_LIBRARY_PATH=$libdir"

(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" >/dev/null)
deb=$(ls "$scratch"/package/zeldcam_*.deb)
dpkg-deb --field "$deb" Depends | grep -q libgtk-3 || { echo "the package names no dependencies"; exit 1; }
dpkg-deb -x "$deb" "$scratch/root"
check_tree "$scratch/root/usr"
echo "installed tree and package both run; the example builds with CMake and pkg-config"
