#!/bin/bash
# .ci/install-packages on a machine without sudo, run by a user who is not root: it names
# what is missing and says to run itself as root and the rest as oneself; it installs
# nothing.
set -u
script=$1
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
printf '#!/bin/sh\necho 1000\n' >"$stubs/id"
printf '#!/bin/sh\nexit 1\n' >"$stubs/dpkg"
printf '#!/bin/sh\necho apt-get ran >&2\n' >"$stubs/apt-get"
chmod +x "$stubs"/*
ln -s "$(command -v dirname)" "$stubs/dirname"
said=$(PATH=$stubs /bin/bash "$script" 2>&1)
status=$?
echo "$said"
[ $status -eq 1 ] || { echo "exit status $status, not 1"; exit 1; }
case $said in *"apt-get ran"*) echo "it ran apt-get"; exit 1 ;; esac
case $said in *"run $script as root"*"as yourself"*) ;; *) echo "no word of running $script as root"; exit 1 ;; esac
