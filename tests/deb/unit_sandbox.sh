#!/usr/bin/env bash
# What a unit's hardening does, as far as it can be done without systemd as
# process 1, so that tests/deb/package_test.sh sees the programs work under
# it. Two steps, as systemd takes them:
#
#   unit_sandbox.sh files WRITABLE... -- COMMAND...
#       COMMAND in a mount namespace of its own with the whole tree
#       read-only but the WRITABLE folders (ProtectSystem=strict with the
#       StateDirectory), an empty /tmp (PrivateTmp) and no /home or /root
#       (ProtectHome)
#   unit_sandbox.sh process USER GROUP -- COMMAND...
#       COMMAND as USER and GROUP with no new privileges, no capabilities
#       (NoNewPrivileges, CapabilityBoundingSet=) and no memory both
#       writable and executable (MemoryDenyWriteExecute, by the prctl that
#       systemd uses for it)
#
# The system-call and address-family filters need systemd itself.
set -euo pipefail

mode=$1
shift
case $mode in
  files)
    writable=()
    while [[ $1 != -- ]]; do writable+=("$1"); shift; done
    shift
    exec unshare --mount --propagation private -- "$0" files-inside "${#writable[@]}" \
      "${writable[@]}" "$@"
    ;;
  files-inside)
    count=$1
    shift
    writable=("${@:1:count}")
    shift "$count"
    for dir in "${writable[@]}"; do mount --bind "$dir" "$dir"; done
    mount -t tmpfs -o mode=1777 tmpfs /tmp
    for dir in /home /root; do mount -t tmpfs -o ro,mode=0755 tmpfs "$dir"; done
    while read -r target; do
      case $target in /proc | /proc/* | /sys | /sys/* | /dev | /dev/* | /tmp | /home | /root) continue ;; esac
      for dir in "${writable[@]}"; do [[ $target == "$dir" ]] && continue 2; done
      mount -o remount,bind,ro "$target"
    done < <(findmnt -rn -o TARGET)
    exec "$@"
    ;;
  process)
    user=$1 group=$2
    shift 3
    exec setpriv --reuid="$user" --regid="$group" --init-groups --no-new-privs --bounding-set=-all -- \
      /usr/bin/python3 -c 'import ctypes, os, sys
# prctl(PR_SET_MDWE, PR_MDWE_REFUSE_EXEC_GAIN): kept across execve
if ctypes.CDLL(None, use_errno=True).prctl(65, 1, 0, 0, 0) != 0:
    sys.exit("prctl(PR_SET_MDWE): " + os.strerror(ctypes.get_errno()))
os.execv(sys.argv[1], sys.argv[1:])' "$@"
    ;;
  *)
    echo "usage: $0 files WRITABLE... -- COMMAND... | process USER GROUP -- COMMAND..." >&2
    exit 2
    ;;
esac
