#!/usr/bin/env bash
# Runs a command in which 32-bit x86 programs (wine's 32-bit loader) run under qemu-user, for
# kernels that cannot start them (ia32_emulation=off). qemu is registered for i386 programs in
# a user and mount namespace of this command's own, so nothing changes for the rest of the
# machine; a preloaded library fills in the trap numbers qemu leaves out of signal contexts.
# Needs qemu-user 10 (Debian 12's 7.2 maps wine's shared data elsewhere) and gcc-multilib:
# scripts/windows-deps.sh installs them.
#   bash scripts/i386-emulation/run.sh COMMAND...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=$HOME/.cache/imbrix-windows/i386-emulation
library=$cache/lib/i386-linux-gnu/trap-numbers.so
if [[ ! -f $library || $here/trap-numbers.c -nt $library ]]; then
  mkdir -p "$cache/lib/i386-linux-gnu" "$cache/lib/x86_64-linux-gnu"
  gcc -m32 -O2 -shared -fPIC -o "$library" "$here/trap-numbers.c" -ldl
  # 64-bit programs started from 32-bit ones inherit the variable: a harmless library for them.
  gcc -O2 -shared -fPIC -o "$cache/lib/x86_64-linux-gnu/trap-numbers.so" "$here/trap-numbers.c"
fi
# Only the programs qemu runs see the variable; $LIB picks the library of their kind.
export QEMU_SET_ENV="LD_PRELOAD=$cache/\$LIB/trap-numbers.so"
exec unshare --user --map-root-user --mount bash -c '
  set -euo pipefail
  mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  # i386 ELF programs (as qemu-binfmt-conf.sh describes them); O, P and F: qemu gets an open
  # file and the original argv[0], and is opened now, so it works in any root.
  printf "%s" ":qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386:OPF" \
    >/proc/sys/fs/binfmt_misc/register
  exec "$@"
' imbrix-i386 "$@"
