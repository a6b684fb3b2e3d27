# ZDOWN.BAT - ZMODEM download for the Pelicove demo host (lrzsz's sz).
#
# Pelicove runs this file with /bin/sh when a caller chooses ZModem in the download menu:
#   $1 the COM port number, $2 the line speed in bit/s, $3 the file name.
# It runs in the caller's current directory. Standard input and output are the caller's line
# (raw bytes, no terminal); standard error goes nowhere. The transfer ends when sz ends.
exec sz -q -b -- "$3"
