# What packaging/build-in-clean-root and packaging/test-in-clean-root share:
# the clean Debian 12 root, made once (debootstrap --variant=buildd, only
# build-essential) and kept in /var/tmp/alinhamento-debian-root
# (ALINHAMENTO_CLEAN_ROOT names another place), and an overlay of it for one
# use, thrown away after. Sourced, by root, with `set -euo pipefail`; `tool`
# names the script in its messages.

base=${ALINHAMENTO_CLEAN_ROOT:-/var/tmp/alinhamento-debian-root}
downloads=$base.downloads
suite=bookworm
[ "$(id -u)" -eq 0 ] || { echo "$tool: needs root (debootstrap, mount, chroot)" >&2; exit 1; }
# What is installed in the root must be readable by the user who builds there,
# whatever the caller's umask: a build daemon's.
umask 022

# The mirror this machine's apt uses.
mirror=$(grep -rhoE '^(URIs:|deb) +[^ ]+/debian/?( |$)' /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null |
           awk '{print $2}' | head -n 1 || true)
mirror=${mirror:-http://deb.debian.org/debian}

make_base() {
  local made=$base.making
  echo "$tool: making the clean root in $base (once; a few minutes)" >&2
  rm -rf "$made"
  debootstrap --variant=buildd "$suite" "$made" "$mirror" >"$base.log" 2>&1 ||
    { echo "$tool: debootstrap failed; see $base.log" >&2; return 1; }
  cat >"$made/etc/apt/sources.list" <<SOURCES
deb $mirror $suite main
deb $mirror $suite-updates main
deb ${mirror%/debian*}/debian-security $suite-security main
SOURCES
  cp /etc/resolv.conf "$made/etc/resolv.conf"
  chroot "$made" sh -c 'apt-get update && apt-get -y dist-upgrade && apt-get clean &&
                        useradd --create-home --user-group builder' >>"$base.log" 2>&1 ||
    { echo "$tool: could not bring the clean root up to date; see $base.log" >&2; return 1; }
  mv "$made" "$base"
}

# Makes the root unless it is made (one caller makes it; the others wait),
# then mounts a fresh overlay of it on $root, with /proc, the machine's /dev
# (terminals and /dev/shm for the tests, nothing unmounted in it passed
# back) and the kept downloads, all taken away again on exit.
mount_overlay() {
  mkdir -p "$downloads/partial"
  exec {lock}>"$base.lock"
  flock "$lock"
  [ -x "$base/usr/bin/dpkg-buildpackage" ] || make_base
  flock -u "$lock"

  work=$(mktemp -d /var/tmp/alinhamento-clean-root.XXXXXX)
  root=$work/root
  mounted=()
  trap unmount_overlay EXIT
  mkdir "$work/upper" "$work/work" "$root"
  mount -t overlay overlay -o "lowerdir=$base,upperdir=$work/upper,workdir=$work/work" "$root"
  mounted+=("$root")
  mount -t proc proc "$root/proc"
  mounted+=("$root/proc")
  mount --rbind /dev "$root/dev"
  mount --make-rslave "$root/dev"
  mounted+=("$root/dev")
  mount --bind "$downloads" "$root/var/cache/apt/archives"
  mounted+=("$root/var/cache/apt/archives")
  cp /etc/resolv.conf "$root/etc/resolv.conf"
}

unmount_overlay() {
  local index
  for ((index = ${#mounted[@]} - 1; index >= 0; index--)); do
    umount -R "${mounted[index]}" 2>/dev/null || umount -l "${mounted[index]}" || true
  done
  rm -rf "$work"
}
