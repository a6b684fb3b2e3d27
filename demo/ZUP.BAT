# ZUP.BAT - ZMODEM upload for the Pelicove demo host (lrzsz's rz).
#
# Pelicove runs this file with /bin/sh when a caller chooses ZModem in the upload menu:
#   $1 the COM port number, $2 the line speed in bit/s, $3 the file name the caller gave.
# It runs in the directory the upload goes to. Standard input and output are the caller's line
# (raw bytes, no terminal); standard error goes nowhere.
#
# ZMODEM carries the sender's own file name. So that the file gets the name Pelicove checked
# ($3) and no other, rz receives into a fresh private directory and the first file it received
# is then moved to $3 (never over a file of that name: Pelicove has already moved aside a file
# the caller chose to overwrite, and puts it back if nothing arrives).
inbox=$(mktemp -d ./.zup.XXXXXX) || exit 1
# Pelicove ends the transfer (SIGHUP, SIGTERM) when the caller hangs up: nothing is left behind.
trap 'rm -rf -- "$inbox"; exit 1' HUP TERM
(cd "$inbox" && rz -q -b -R)
for f in "$inbox"/* "$inbox"/.[!.]*; do
  if [ -f "$f" ]; then
    mv -n -- "$f" "$3"
    break
  fi
done
rm -rf -- "$inbox"
