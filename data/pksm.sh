#!/bin/sh
# Starts ぽけっとスマイル in its own folder, where its catalogues and its help
# file are, wherever it is started from (a menu, a terminal, another folder).
here=$(dirname "$(readlink -f "$0")")
cd "$here/../lib/pksm" || exit 1
exec ./pksm "$@"
