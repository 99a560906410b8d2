#!/bin/bash
# Makes the guest: Debian's linux-image-amd64 kernel and an initramfs with
# busybox-static, the sound/USB modules with their dependencies, alsa-lib and
# its configuration, aconnect, and the rig's programs from $WORK/bin.
# The kernel .deb is fetched with apt-get download (kept in $WORK/deb) and
# unpacked, never installed. Output: $WORK/guest/{vmlinuz,initramfs.cpio.gz}
set -euo pipefail
RIG="$(cd "$(dirname "$0")" && pwd)"
WORK="${WORK:?}"
G="$WORK/guest"
mkdir -p "$G" "$WORK/deb"

kernel_pkg() { apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-/{print $2; exit}'; }
pkg="$(kernel_pkg)"
if [ -z "$pkg" ]; then
  # A fresh machine may have no package lists yet.
  apt-get -o DPkg::Lock::Timeout=600 update -qq
  pkg="$(kernel_pkg)"
fi
[ -n "$pkg" ] || { echo "apt knows no linux-image-amd64"; exit 1; }
if ! ls "$WORK/deb/${pkg}_"*.deb >/dev/null 2>&1; then
  (cd "$WORK/deb" && apt-get download "$pkg" 2>&1 | grep -v '^W: Download is performed unsandboxed' || true)
fi
deb="$(ls "$WORK/deb/${pkg}_"*.deb | head -1)"
K="$WORK/kroot"
rm -rf "$K"
dpkg-deb -x "$deb" "$K"
KVER="$(ls "$K/lib/modules" | head -1)"
echo "kernel $KVER ($(basename "$deb"))"
cp "$K/boot/vmlinuz-$KVER" "$G/vmlinuz"
[ -f "$K/lib/modules/$KVER/modules.dep" ] || depmod -b "$K" "$KVER"

R="$G/root"
rm -rf "$R"
mkdir -p "$R"/{bin,sbin,usr/bin,usr/sbin,dev,proc,sys,tmp,run,out,etc,rig/bin,lib64,lib/x86_64-linux-gnu,usr/share}
cp /bin/busybox "$R/bin/busybox"
MODULES="snd-seq snd-seq-dummy snd-virmidi snd-seq-midi snd-hrtimer configfs dummy_hcd libcomposite usb_f_midi snd-usb-audio"
for m in $MODULES; do
  modprobe -d "$K" -S "$KVER" --show-depends "$m" | awk '$1=="insmod"{print $2}'
done | sort -u | while read -r ko; do
  rel="${ko#"$K"}"
  mkdir -p "$R$(dirname "$rel")"
  cp "$ko" "$R$rel"
done
cp "$K/lib/modules/$KVER"/modules.builtin* "$K/lib/modules/$KVER/modules.order" \
  "$R/lib/modules/$KVER/" 2>/dev/null || true
depmod -b "$R" "$KVER"

BINS="$WORK/bin/vdrive $WORK/bin/seqcap $WORK/bin/rawcap"
cp $BINS "$R/rig/bin/"
UTILS="/usr/bin/aconnect"
cp $UTILS "$R/usr/bin/"
for b in $BINS $UTILS; do ldd "$b"; done | awk '/=>/{print $3} /ld-linux/{print $1}' | sort -u |
  while read -r lib; do
    [ -f "$lib" ] || continue
    case "$lib" in
      */ld-linux-x86-64.so.2) cp -L "$lib" "$R/lib64/ld-linux-x86-64.so.2" ;;
      *) cp -L "$lib" "$R/lib/x86_64-linux-gnu/$(basename "$lib")" ;;
    esac
  done
cp -a /usr/share/alsa "$R/usr/share/alsa"
: >"$R/etc/asound.conf"   # alsa-lib looks for it; empty keeps it quiet

cp "$RIG/guest/init" "$R/init"
cp "$RIG/guest/scenarios.sh" "$R/rig/scenarios.sh"
chmod +x "$R/init" "$R/rig/scenarios.sh"
(cd "$R" && find . | cpio -o -H newc --quiet | gzip -1) >"$G/initramfs.cpio.gz"
rm -rf "$K"   # 400 MB unpacked; the .deb stays for the next run
echo "initramfs: $(du -h "$G/initramfs.cpio.gz" | cut -f1), $(find "$R" -name '*.ko' | wc -l) modules"
