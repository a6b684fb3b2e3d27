# QXREMOTE.BAT - the remote shell of the Pelicove demo host.
#
# Pelicove runs this file with /bin/sh when a caller whose level reaches SHELL: types S.
# $1 is the COM port number and $2 the line speed. Standard input, output and error are a
# pseudo-terminal whose other side is the caller's line, so the shell started below is
# interactive for the caller. When this script ends, the caller is back at the Pelicove menu.
echo
echo "Pelicove remote shell (COM$1, $2 bit/s). Type exit to return to Pelicove."
echo
# The caller's terminal may know no escape codes; the environment is otherwise the host's.
TERM=dumb
PS1='pelicove$ '
export TERM PS1
exec /bin/sh -i
