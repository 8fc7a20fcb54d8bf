#!/usr/bin/env bash
# Cross-builds the Windows x64 third-party libraries as static libraries from Debian's source
# packages (with Debian's patches): zlib, libpng, freetype, pixman, cairo, libsamplerate and
# googletest (from /usr/src/googletest); the header-only nlohmann-json and kissfft are copied
# as they are. Everything lands in one prefix inside the build tree:
#
#   bash scripts/windows-deps.sh [deps-dir]     # default: build-win/deps, prefix deps-dir/prefix
#
# Each library leaves a stamp in the prefix; a second run finds them all and does nothing.
# Needs root only the first time, to add a deb-src entry for bookworm main and read its index.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="$(mkdir -p "${1:-$root/build-win/deps}" && cd "${1:-$root/build-win/deps}" && pwd)"
prefix="$deps/prefix"
src="$deps/src"
work="$deps/build"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
host=x86_64-w64-mingw32
jobs="${TO_JOBS:-$(nproc)}"
export TO_WIN_DEPS_PREFIX="$prefix"

libs=(zlib libpng1.6 freetype pixman cairo libsamplerate googletest headers)
stamp() { echo "$prefix/.built-$1"; }
todo=()
for l in "${libs[@]}"; do [ -e "$(stamp "$l")" ] || todo+=("$l"); done
if [ ${#todo[@]} -eq 0 ]; then
  echo "windows-deps: up to date in $prefix"
  exit 0
fi
mkdir -p "$prefix" "$src" "$work"

# ---- Debian sources ---------------------------------------------------------------------------
source_packages=()
for l in "${todo[@]}"; do
  case "$l" in googletest|headers) ;; *) source_packages+=("$l") ;; esac
done
if [ ${#source_packages[@]} -gt 0 ]; then
  if ! apt-get source --print-uris -qq zlib >/dev/null 2>&1; then
    echo "windows-deps: adding a deb-src entry for bookworm main"
    cat >/etc/apt/sources.list.d/bookworm-src.sources <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    apt-get -o DPkg::Lock::Timeout=900 update -qq
  fi
  for p in "${source_packages[@]}"; do
    ls -d "$src/$p"-*/ >/dev/null 2>&1 && continue
    if (cd "$src" && apt-get source -qq -o APT::Sandbox::User=root --download-only "$p" >/dev/null); then
      dsc="$(ls "$src/${p}"_*.dsc | head -n1)"
      dpkg-source --no-check -x "$dsc" "$src/$p-$(basename "$dsc" .dsc | cut -d_ -f2)" >/dev/null
    else
      # Some mirrors lack the Debian diff of an old 1.0-format package (pixman's holds only its
      # packaging): fall back to the upstream tarball that the .dsc names, checked against it.
      dsc="$(ls "$src/${p}"_*.dsc 2>/dev/null | head -n1)"
      orig="$(ls "$src/${p}"_*.orig.tar.* 2>/dev/null | head -n1)"
      [ -n "$dsc" ] && [ -n "$orig" ] && grep -q "^Format: 1.0" "$dsc" || { echo "windows-deps: cannot fetch the source of $p" >&2; exit 1; }
      grep -q "$(md5sum "$orig" | cut -d' ' -f1) .* $(basename "$orig")" "$dsc" || { echo "windows-deps: $orig does not match $dsc" >&2; exit 1; }
      echo "windows-deps: the Debian diff of $p cannot be fetched; building its upstream source"
      mkdir -p "$src/$p-upstream" && tar -xf "$orig" -C "$src/$p-upstream" --strip-components=1
    fi
  done
fi
srcdir() { ls -d "$src/$1"-*/ | head -n1; }

log="$work/build.log"
: >"$log"
trap 'echo "windows-deps: failed; the end of $log:" >&2; tail -n 40 "$log" >&2' ERR
export CC="$host-gcc-posix" CXX="$host-g++-posix" AR="$host-gcc-ar-posix" RANLIB="$host-gcc-ranlib-posix"
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH=""
cmake_lib() { # name, source dir, cmake args...
  local name="$1" dir="$2"; shift 2
  cmake -S "$dir" -B "$work/$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -Wno-dev "$@" >>"$log" 2>&1
  cmake --build "$work/$name" -j "$jobs" >>"$log" 2>&1
  cmake --install "$work/$name" >>"$log" 2>&1
}
done_lib() { touch "$(stamp "$1")"; echo "windows-deps: $1 done"; }
wanted() { [ ! -e "$(stamp "$1")" ]; }

if wanted zlib; then
  # Debian's zlib source has no win32 folder; its configure cross-builds with CHOST.
  rm -rf "$work/zlib" && cp -a "$(srcdir zlib)" "$work/zlib"
  (cd "$work/zlib" && CHOST=$host ./configure --static --prefix="$prefix" >>"$log" 2>&1 &&
    make -j "$jobs" libz.a >>"$log" 2>&1 && make install >>"$log" 2>&1)
  done_lib zlib
fi

if wanted libpng1.6; then
  cmake_lib libpng "$(srcdir libpng1.6)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DPNG_BUILD_ZLIB=OFF -DZLIB_ROOT="$prefix"
  done_lib libpng1.6
fi

if wanted freetype; then
  cmake_lib freetype "$(srcdir freetype)" -DFT_REQUIRE_ZLIB=ON -DFT_REQUIRE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_BZIP2=ON -DZLIB_ROOT="$prefix"
  done_lib freetype
fi

if wanted pixman; then
  dir="$(srcdir pixman)"
  # pixman marks its API dllexport even in a static library, so every DLL linking it would
  # export it too: a static build must not carry the marking.
  sed -i "s/-DPIXMAN_API=__declspec(dllexport)/-DPIXMAN_API=/" "$dir/pixman/meson.build"
  cat >"$work/meson-cross.txt" <<EOF
[binaries]
c = '$host-gcc-posix'
cpp = '$host-g++-posix'
ar = '$host-gcc-ar-posix'
strip = '$host-strip'
windres = '$host-windres'
pkg-config = 'pkg-config'
[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
EOF
  rm -rf "$work/pixman"
  meson setup "$work/pixman" "$dir" --cross-file "$work/meson-cross.txt" --prefix "$prefix" \
    --libdir lib --buildtype release -Ddefault_library=static -Dtests=disabled -Dgtk=disabled \
    -Dlibpng=disabled -Dopenmp=disabled >>"$log" 2>&1
  ninja -C "$work/pixman" -j "$jobs" >>"$log" 2>&1
  ninja -C "$work/pixman" install >>"$log" 2>&1
  done_lib pixman
fi

if wanted cairo; then
  rm -rf "$work/cairo" && cp -a "$(srcdir cairo)" "$work/cairo"
  cd "$work/cairo"
  # Debian's patches touch configure.ac; the generated files stay authoritative, so make must
  # not try to regenerate them.
  touch aclocal.m4 configure config.h.in && find . -name Makefile.in -exec touch {} +
  # A DLL build of cairo initialises its mutexes (Windows critical sections) in its own DllMain;
  # a static build has none, and a zero-filled critical section reads as held. Initialise them
  # when the module that links cairo is loaded: cairo-mutex.o is linked whenever a mutex is.
  cat >>src/cairo-mutex.c <<'EOF'

#if CAIRO_WIN32_STATIC_BUILD && defined (CAIRO_MUTEX_IMPL_WIN32)
static void __attribute__((constructor)) _cairo_static_mutex_initialize (void)
{
    CAIRO_MUTEX_INITIALIZE ();
}
#endif
EOF
  PKG_CONFIG="pkg-config --static" CPPFLAGS="-DCAIRO_WIN32_STATIC_BUILD -I$prefix/include" \
    LDFLAGS="-L$prefix/lib" CFLAGS="-O2" \
    ./configure --host=$host --prefix="$prefix" --enable-static --disable-shared --disable-dependency-tracking \
    --enable-win32 --disable-win32-font --enable-ft --disable-fc --enable-png \
    --disable-xlib --disable-xlib-xrender --disable-xcb --disable-xlib-xcb --disable-xcb-shm \
    --disable-gobject --disable-ps --disable-pdf --disable-svg --disable-script \
    --disable-interpreter --disable-trace --disable-full-testing --disable-gtk-doc \
    --disable-valgrind --disable-quartz --disable-egl --disable-glx --disable-wgl \
    --disable-gl --disable-glesv2 --disable-glesv3 --disable-directfb --disable-vg \
    --disable-cogl --disable-drm --disable-tee --disable-xml --disable-symbol-lookup >>"$log" 2>&1
  # Link tests that fail quietly switch features off: insist on the ones the editor draws with.
  for f in FT_FONT PNG_FUNCTIONS WIN32_SURFACE; do
    grep -q "CAIRO_HAS_$f 1" src/cairo-features.h || { echo "windows-deps: cairo built without $f" >&2; exit 1; }
  done
  make -C src -j "$jobs" libcairo.la >>"$log" 2>&1
  make -C src install-libLTLIBRARIES install-cairoincludeHEADERS install-nodist_cairoincludeHEADERS >>"$log" 2>&1
  make install-pkgconfigDATA >>"$log" 2>&1 || true
  cd "$root"
  done_lib cairo
fi

if wanted libsamplerate; then
  cmake_lib libsamplerate "$(srcdir libsamplerate)" -DBUILD_TESTING=OFF -DLIBSAMPLERATE_EXAMPLES=OFF \
    -DLIBSAMPLERATE_INSTALL=ON
  done_lib libsamplerate
fi

if wanted googletest; then
  cmake_lib googletest /usr/src/googletest -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON
  done_lib googletest
fi

if wanted headers; then
  mkdir -p "$prefix/include/kissfft" "$prefix/share/cmake"
  cp -a /usr/include/nlohmann "$prefix/include/"
  cp -a /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
  cp -a /usr/include/kissfft/kissfft.hh "$prefix/include/kissfft/"
  done_lib headers
fi
echo "windows-deps: prefix $prefix"
