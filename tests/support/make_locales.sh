#!/usr/bin/env sh
# Compiles the Russian locales the console tests run under into a folder
# of the build (LOCPATH points there), so that the tests need neither root
# nor the machine's own locale list. A locale that cannot be compiled (the
# locales package missing) is left out, and the tests that need it say so.
#   make_locales.sh DIR
dir=$1
mkdir -p "$dir"
ok=1
for spec in ru_RU.UTF-8:UTF-8 ru_RU.CP866:IBM866; do
  name=${spec%%:*}
  charmap=${spec#*:}
  [ -f "$dir/$name/LC_CTYPE" ] && continue
  localedef -i ru_RU -f "$charmap" "$dir/$name" >/dev/null 2>&1 || { rm -rf "${dir:?}/$name"; ok=0; }
done
[ "$ok" = 1 ] && touch "$dir/stamp"
exit 0
