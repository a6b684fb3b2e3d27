# ZUP.BAT - ZMODEM upload for the Pelicove demo host (lrzsz's rz).
#
# Pelicove runs this file with /bin/sh when a caller chooses ZModem in the upload menu:
#   $1 the COM port number, $2 the line speed in bit/s, $3 the file name the caller gave.
# It runs in the directory the upload goes to. Standard input and output are the caller's line
# (raw bytes, no terminal); standard error goes nowhere.
#
# ZMODEM carries the sender's own file name. So that the file gets the name Pelicove checked
# ($3) and no other, rz receives into a fresh private directory, and only when rz ends well is the
# first file it received given the name $3. The name is taken with a hard link, which never
# replaces anything: a file of that name that appeared meanwhile (another host's upload into a
# shared directory) stays, and this upload is dropped. Pelicove has already moved aside a file the
# caller chose to overwrite, and puts it back if nothing arrives. Whatever happens (a cancel, a
# hang-up, the host stopping), the private directory goes: nothing is left when nothing arrived.
# Its name is known before it is made and the traps are set first, so that a hang-up at the very
# start (the shell ended before mkdir returns) leaves nothing either.
inbox=./.zup.$$
trap 'rm -rf -- "$inbox"' EXIT
trap 'exit 1' HUP INT TERM
mkdir -m 700 -- "$inbox" || exit 1
if (cd "$inbox" && rz -q -b -R); then
  for f in "$inbox"/* "$inbox"/.[!.]*; do
    if [ -f "$f" ]; then
      ln -- "$f" "$3" 2>/dev/null
      break
    fi
  done
fi
