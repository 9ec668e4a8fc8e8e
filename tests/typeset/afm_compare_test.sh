#!/bin/bash
# The AFM reader agrees with fontTools' afmLib on all 35 URW base fonts.
set -euo pipefail
build=$1
files=$(dpkg -L fonts-urw-base35 | grep '\.afm$' | sort)
count=$(echo "$files" | wc -l)
[ "$count" -eq 35 ] || { echo "expected 35 URW AFM files, found $count"; exit 1; }
/usr/bin/python3 "$(dirname "$0")/afm_compare.py" "$build/bin/afmdump" $files

# The folder of metrics named as the PostScript fonts the defaults use.
for name in Times-Roman Times-Italic Symbol Courier Helvetica Helvetica-Oblique; do
  link=$build/share/xnyra/afm/$name
  [ -e "$link" ] || { echo "missing AFM link $link"; exit 1; }
  out=$("$build/bin/afmdump" "$link") || { echo "$link does not parse"; exit 1; }
  [ "${out%%$'\n'*}" = "result 0 0" ] || { echo "$link does not parse"; exit 1; }
done
echo "AFM links present"
