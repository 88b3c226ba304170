#!/usr/bin/env bash
# Makes the seed corpora of the fuzz targets: OUT_DIR/run for fuzz_run (each
# test fixture behind a few heads of argument bytes, see fuzz_run.cpp),
# OUT_DIR/las for fuzz_las (the fixtures behind heads that choose options,
# input and output ways, see fuzz_las.cpp, and inputs made for the paths
# that ordinary files do not reach: wide rows, long names, many curves,
# pipes without an end), and OUT_DIR/las_header, las_rows, options and
# numbers for the parser targets (the fixtures' headers and data sections,
# and the awkward forms each parser must agree on), and OUT_DIR/zip_index
# for fuzz_zip_index (the archive readers' fixtures). fuzz/make_corpus.sh
# starts from them.
#   fuzz/seeds.sh OUT_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
out=$1
mkdir -p "$out/run" "$out/las" "$out/las_header" "$out/las_rows" "$out/options" "$out/numbers" "$out/classic_header" \
  "$out/zip_index"
cp tests/data/zip/*.zip tests/data/zip/*.gz "$out/zip_index"
fixtures=(tests/data/*.las tests/data/real/*.las tests/data/las/*.las examples/sample.las)
i=0
for f in "${fixtures[@]}"; do
  for h in '\x02\x80\x1d\x00\x80\x15\x00\x80\x05\x00\x80\x02\x00\x00' \
           '\x00\x80\x09\x00\x80\x08\x00\x80\x01\x00\x80\x01\x00\x00' \
           '\x01\x80\x0a\x00\x80\x15\x00\x80\x05\x00\x80\x02\x00\x00' \
           '\xe4\x80\x1f\x00\x80\x1f\x00\x80\x05\x00\x80\x02\x00\x00' \
           '\xc0\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' \
           '\xc1\x0b\x0c\x00\x00\x0b\x00\x01\x01\x02\x00\x00\x00\x00'; do
    { printf "$h"; cat "$f"; } > "$out/run/seed$i"
    i=$((i + 1))
  done
done

# fuzz_las: twelve head bytes, then the input, where 0x01 HI LO LEN BYTES
# stands for BYTES repeated HI*256+LO times.
las() {  # NAME HEAD BODY (printf %b escapes in both)
  printf '%b%b' "$2" "$3" > "$out/las/$1"
}
# A file's bytes in $body, as a printf %b argument.
read_body() {
  body=$(cat "$1"; echo x)
  body=${body%x}
  body=${body//\\/\\\\}
}
for f in "${fixtures[@]}"; do
  n=$(basename "$f" .las)
  read_body "$f"
  las "$n.file-new" '\x40\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' "$body"
  # FIFO to an existing file: --step=0.25 --interval=0.5, no end.
  las "$n.fifo-existing" '\x05\x11\x11\x00\x00\x00\x00\x00\x00\x00\x00\x00' "$body"
  # A pipe through a symbolic link: --curves with the first two curves, values apart.
  las "$n.pipe-link" '\x1a\x00\x00\x00\x00\x00\x00\x03\x21\x00\x00\x00' "$body"
  # To /dev/null: --step=1 --start=0, twelve steps on.
  las "$n.file-null" '\x0c\x31\x00\x01\x28\x00\x00\x00\x00\x00\x00\x00' "$body"
  # FIFO to a new name: --keep-nulls --decimals=2, no end.
  las "$n.fifo-new" '\x01\x00\x00\x00\x00\x00\x23\x00\x00\x00\x00\x00' "$body"
  # A file to an existing file, the files first: --end=1670 --null=-999.
  las "$n.file-existing" '\x84\x00\x00\x00\x41\x01\x00\x00\x00\x00\x00\x00' "$body"
  # A file to a new name in feet, and a FIFO in metres: --depth-unit.
  las "$n.file-feet" '\x40\x00\x04\x00\x00\x00\x00\x00\x00\x00\x00\x00' "$body"
  las "$n.fifo-metres" '\x01\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00' "$body"
  # A file to a new name and a pipe to an existing file: --format csv.
  las "$n.file-csv" '\x00\x00\x08\x00\x00\x00\x00\x00\x00\x00\x00\x00' "$body"
  las "$n.pipe-csv" '\x06\x00\x08\x00\x00\x00\x00\x00\x00\x00\x00\x00' "$body"
  # A file to a new name: --step=0.5 --interval=0.75 --method=median, the first curve's max.
  las "$n.file-median" '\x00\x21\x71\x0c\x00\x0e\x00\x00\x00\x00\x00\x00' "$body"
  # FIFO to a new name: --method=geometric, the first curve's harmonic.
  las "$n.fifo-geometric" '\x01\x00\x00\x08\x00\x06\x00\x00\x00\x00\x00\x00' "$body"
  # A file to a new name: --step=0.5 --interval=0.75 --method=linear, the first curve's nearest.
  las "$n.file-linear" '\x00\x27\x71\x02\x00\x04\x00\x00\x00\x00\x00\x00' "$body"
  # FIFO to a new name: --method=mode; a file to a new name: --step=0.5
  # --interval=0.75, the first curve's mode.
  las "$n.fifo-mode" '\x01\x02\x00\x00\x00\x06\x00\x00\x00\x00\x00\x00' "$body"
  las "$n.file-mode" '\x00\x25\x71\x06\x00\x00\x00\x00\x00\x00\x00\x00' "$body"
  # The file twice, a composite of it with itself, to a new name and, with
  # --step=0.5 --interval=1 --method=max, to an existing file.
  las "$n.file-twice" '\x40\x08\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' "$body"
  las "$n.file-twice-max" '\x44\x29\x31\x00\x00\x0c\x00\x00\x00\x00\x00\x00' "$body"
done
# OUT is the input under another name, a hard link and a symbolic link.
read_body examples/sample.las
las sample.onto-input-link '\x40\x00\x00\x00\x00\x00\x04\x00\x00\x00\x00\x00' "$body"
las sample.onto-input-symlink '\x40\x00\x00\x00\x00\x00\x08\x00\x00\x00\x00\x00' "$body"

head='~V\n VERS. 2.0 :\n WRAP. NO :\n~W\n STEP.M 0.5 :\n NULL. -999.25 :\n~C\n DEPT.M :\n'
# Rows wider than the output stream's buffer (256 KiB), each from a regular
# file (rows formatted through the output pipeline) and from a pipe without --end
# (rows held in the spool, then written one by one behind the header):
# a curve name of 4 500 bytes chosen 64 times (rows of 288 KB, which the
# output pipeline must not hold by the thousand);
long_name="$head"' \x01\x11\x94\x01G.API : g\n~A\n0 1\n0.5 2\n1 3\n'
las long-name.file '\x00\x00\x00\x00\x00\x00\x00\x71\x01\x00\x00\x00' "$long_name"
las long-name.fifo '\x01\x00\x00\x00\x00\x00\x00\x71\x01\x00\x00\x00' "$long_name"
las long-name.pipe-end '\x02\x00\x00\x00\x01\x00\x00\x71\x01\x00\x00\x00' "$long_name"
# 900 curves of 1e300 (rows of 280 KB);
many="$head"'\x01\x03\x84\x09 C.U : c\n~A\n0\x01\x03\x84\x06 1e300\n0.5\x01\x03\x84\x06 1e300\n'
las many-curves.file '\x04\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' "$many"
las many-curves.pipe '\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' "$many"
# a NULL text of 3 000 bytes, which widens every column and fills the empty
# windows of 100 curves (from the file, its 5 MB of rows fail at the cap in
# the last batches the output pipeline writes, and the message must give EFBIG);
long_null='~V\n VERS. 2.0 :\n~W\n NULL. -999.25\x01\x0b\xb8\x010 :\n~C\n DEPT.M :\n'
long_null+='\x01\x00\x64\x07 C.U :\n~A\n0\x01\x00\x64\x02 1\n4\x01\x00\x64\x02 2\n'
las long-null.file '\x00\x11\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' "$long_null"
las long-null.fifo '\x01\x11\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' "$long_null"
# 32 769 curves, whose spooled means are wider than the spool's buffer.
wide="$head"'\x01\x80\x01\x05 C.U\n~A\n0\x01\x80\x01\x02 1\n0.5\x01\x80\x01\x02 2\n'
las 32769-curves.file '\x04\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' "$wide"
las 32769-curves.pipe '\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' "$wide"
# A pipe without --end, ordinary rows: they wait in the spool until the
# last depth is known.
spool="$head"' GR.API :\n RT.OHMM :\n~A\n\x01\x01\x00\x0e1 2.5 -999.25\n2 3 4\n# end\n9.75 1 1\n'
las spool.pipe '\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' "$spool"
las spool.fifo-link '\x09\x21\x11\x00\x00\x00\x00\x00\x00\x00\x00\x00' "$spool"
# Two rows a billion windows apart from a pipe: the spool passes the
# harness's file-size cap long before the last window, and the run must
# stop there.
las spool-far.pipe '\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' "$head"' GR.API :\n~A\n0 1\n1e9 2\n'
# Two values of 1e308 in one window: a sum beyond the doubles; and a file
# of lone CR line ends, which the output keeps.
las inf.file '\x00\x31\x11\x00\x00\x00\x00\x00\x00\x00\x00\x00' "$head"' GR.API :\n~A\n0 1e308\n0.5 1e308\n1 1\n'
las cr.file '\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' "${head//\\n/\\r}"' GR.API :\r~A\r0 1\r0.5 2\r'
# A bad value after many rows: the run is refused with its output open, and
# whatever OUT was (an existing file, a link's target, nothing) stays so.
refused="$head"' GR.API :\n~A\n\x01\x01\x00\x060 1.5\n0.5 2\n1 1x\n'
las refused.file-existing '\x04\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' "$refused"
las refused.file-link '\x08\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' "$refused"
las refused.fifo-new '\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' "$refused"
# Read values that are no number: text null markers, text curves (told by
# their first value that is not null, up to the rows held), quoted values,
# numbers that touch, a section title behind the rows; from a file and from
# a pipe, and with --no-text-nulls as the head's option byte leaves it.
odd="$head"' GR.API :\n RHOB.G/C3 :\n LITH. :\n~A\n0 -999.25 2.1 SAND\n0.5 -1.#IND0000 2.2 "FINE SAND"\n'
odd+='1 ERR 2.3 SHALE\n1.5 12a 2.4 \x27SILT\x27\n2 40-999.25 LIME\n2.5 N/A 2.6 --\n~Other\n note\n'
las odd-values.file '\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' "$odd"
las odd-values.pipe '\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' "$odd"
# STEP 0: the step from the median spacing of the first rows, or from the
# first two depths after 1 200 rows at one depth.
step0='~V\n VERS. 2.0 :\n~W\n STEP.M 0 :\n NULL. -999.25 :\n~C\n DEPT.M :\n GR.API :\n~A\n'
las step0-median.file '\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' "$step0"'10 1\n10.1524 2\n10.3048 3\n10.6 4\n'
las step0-one-depth.pipe '\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' "$step0"'\x01\x04\xb0\x067.25 1\n7.75 2\n8.25 3\n'
# LAS 3.0 data under each delimiter: empty items, a delimiter behind the
# last item, items with blanks.
for d in COMMA TAB SPACE; do
  case $d in COMMA) s=',' ;; TAB) s='\t' ;; SPACE) s=' ' ;; esac
  v3="~Version\n VERS. 3.0 :\n WRAP. NO :\n DLM. $d :\n~Well\n STEP.M 0.5 :\n NULL. -999.25 :\n"
  v3+="~Curve\n DEPT.M :\n GR.API :\n LITH. : {S}\n~ASCII | Curve\n"
  v3+="0${s}1${s}SAND\n0.5${s}${s}\"FINE${s}SAND\"\n1${s}3${s}DOLOMITE W/ VUGS${s}\n"
  las "las3-$d.file" '\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' "$v3"
done

# fuzz_las_header: each fixture's header, up to and with its ~A line, and
# headers made for the reader's edges.
for f in "${fixtures[@]}"; do
  awk '{ print } /^[ \t]*~[Aa]/ { exit }' "$f" | head -c 4096 > "$out/las_header/$(basename "$f" .las)"
done
hdr() { printf '%b' "$2" > "$out/las_header/$1"; }
hdr bom '\xef\xbb\xbf~V\n VERS. 2.0 :\n~C\n DEPT.M :\n GR.API :\n~A\n'
hdr cr-only '~V\r WRAP. YES :\r~W\r NULL. none :\r~C\r DEPT.FT :\r GR :\r gr :\r GR:2 :\r~A\r'
hdr no-well '~V\n VERS. 1.2 :\n~C\n DEPT .M : d\n#between\n RT.OHMM : r\n~P\n BHT.C 35 :\n~A\n'
hdr wrap-in-well '~W\n WRAP.  YES : w\n STEP.M 0.1000: s\n STRT.M 1 :\n TIME. 13:45:00 : t\n~c\n DEPT.M :\n~a\n'
hdr crlf-repeats '~V\r\n VERS. 2.0 :\r\n~W\r\n NULL. -999 25 :\r\n~C\r\n DEPT.M :\r\n A :\r\n a :\r\n A:2 :\r\n~A DEPT\r\n'

# fuzz_las_rows: five head bytes (columns, read columns, wrapped and the
# block size, the chunk size, the rows of a block; see fuzz_las_rows.cpp),
# then a data section: the fixtures' rows, and the forms the three readings
# must agree on.
rows() { printf '%b%b' "$2" "$3" > "$out/las_rows/$1"; }
for f in "${fixtures[@]}"; do
  cols=$(awk '/^[ \t]*~[Aa]/ { a = 1; next } a && NF && $1 !~ /^#/ { print NF; exit }' "$f")
  [ -n "$cols" ] || continue
  { printf "\\x$(printf %02x $((cols - 1)))\\xff\\x1e\\x1f\\x10"
    awk 'a { print } /^[ \t]*~[Aa]/ { a = 1 }' "$f" | head -c 4000; } > "$out/las_rows/$(basename "$f" .las)"
done
rows commas '\x02\x03\x00\x07\x03' '# c\n\n1, 2 ,3\n\t2\t3,4\n,3 4 5\n4 5 6,\n'
rows crlf-cr '\x01\x01\x00\x04\x00' '1 2\r\n2 3\r3 4\r\n\r\n  \t \r\n# x\r\n'
rows nul-value '\x01\x01\x00\x05\x01' '1 2\n2 3\0\n3 \0 \n'
rows padding '\x01\x01\x00\x09\x02' '1 2\n2 3\n\x1a\0\0\0\x1a'
rows bad-value '\x02\x01\x00\x02\x03' '1 2 3\n2 x 4\n3 4 5\n'
rows bad-unread '\x02\x02\x00\x02\x03' '1 2 3\n2 x 4\n3 y 5\n'
rows wrong-count '\x02\x03\x00\x03\x01' '1 2 3\n2 3\n'
rows wrapped '\x02\x03\x01\x06\x00' '1\n 2 3\n2\n 4\n# c\n\n 5\n3 6 7\n'
rows wrapped-cut '\x03\x07\x01\x06\x00' '1\n 2 3 4\n2 5\n'
rows long-line '\x01\x01\x00\x10\x00' "1 2\n$(printf '%0300d' 7) 3\n4 5\n"
# The first byte's bits 3 and 4 choose the delimiter rule: LAS 3.0 SPACE,
# COMMA and TAB, with empty items, a delimiter behind the last item,
# quoted items, items with blanks and an empty depth; then text, null
# markers, numbers that touch and the title that ends the rows, under each.
rows las3-space '\x0a\x03\x00\x05\x02' '1 "a b" 3\n2 1,5 4\n3 \x27c\x27 5\n'
rows las3-comma '\x12\x03\x00\x05\x02' '1,2,3\n 2 , ,4,\n3,"a,b",DOLOMITE W/ VUGS\n,4,5\n'
rows las3-tab '\x1a\x03\x00\x05\x02' '1\t 2\t3\n2\t\t4\t\n3\t03/29/2021 13:00:31\t5\n'
for r in 0 1 2 3; do
  rows "odd-values-$r" "\\x$(printf %02x $((r * 8 + 3)))\\x0f\\x00\\x04\\x02" \
    '1 -1.#IND0000 ERR 2\n2 12a N/A 3\n3 -999.25-999.25 4\n4 "x y" -- 5\n~Other\n# c\n'
done

# fuzz_options: argument lists, the arguments parted by zero bytes.
opt() {
  local name=$1 first=$2
  shift 2
  { printf '%s' "$first"; for a in "$@"; do printf '\0%s' "$a"; done; } > "$out/options/$name"
}
opt all --step=0.5 --interval 2 --start=-5 --end 1e3 --curves 'GR, sflu:2 ,' --null=-999 --null -9999.25 \
  --keep-nulls --decimals 0 --max-rows=7 -- -in out
opt las --las in.las out.las
opt refusals --step=0 --decimals=2.5 --max-rows=1e20 --curves= -x a b c
opt numbers --start=+.5 --end=1e-400 --step=1.7976931348623157e308 a b

# fuzz_numbers: a first byte for the scanner's block size, then the text.
num() { printf '%b' "$2" > "$out/numbers/$1"; }
num plain '\x00-1234.5678'
num forms '\x01+1.5 .5 5. -0 1e5 2.5E-3 1e-400 1e400 0.30000000000000004 9007199254740993'
num stream '\x05  99.5\t-12.25\v\f+7\r\n12.5-3.0 12,5'
num odd '\x40NaN inf 0x10 --1 1e 1.2.3 \0 5 \x1a 6'
# Sixteen and seventeen significant digits, whose mantissa no longer fits
# a double's 53 bits: an exact path is needed.
num digits17 '\x02 99619839.14549817 76561.159714398754 7896374579.1310007 981132860957433.9 64011064745.756717'
num long "\\x07$(printf '%0400d' 1)e-399 0.$(printf '%0400d' 1)e401"

# fuzz_classic_header: a block size and the settings (see
# fuzz_classic_header.cpp), then each fixture's header with its first data
# lines, and headers made for the depth lines' edges.
for f in "${fixtures[@]}"; do
  { printf '\x00\x02'; awk '{ print } a && ++n == 3 { exit } /^[ \t]*~A/ { a = 1 }' "$f" | head -c 4000; } \
    > "$out/classic_header/$(basename "$f" .las)"
done
ch() { printf '%b%b' "$2" "$3" > "$out/classic_header/$1"; }
ch own-layout '\x03\x10' '~W\r\n STRT.M        1000.0000                 : START DEPTH\r\n STOP.M        1500.0000                 : STOP\r\n STEP.M           0.1000                 : STEP\r\n NULL.         -999.2500                 : NULL\r\n~C\r\n DEPT.M :\r\n GR.API :\r\n~A\r\n1000 1\r\n'
ch steps-zero '\x01\x2e' '~W\n STRT.M 0 :\n STOP.M 0 :\n STEP.M 0 :\n~C\n DEPT.M :\n~A\n'
ch cr-only '\x00\x00' '~V\r WRAP. YES :\r~W\r STRT.M 5 :\r STOP.M 1 :\r STEP.M -0.5 :\r NULL. x :\r~A\r5 1\r'
ch no-data '\x07\x5a' '~V\n VERS. 2.0 :\n~W\n STEP.M 0.25 : s\n NULL. -999.25 : n\n~C\n DEPT.M :\n A :\n B :\n'
ch bom-ctrl-z '\x02\x01' '\xef\xbb\xbf~V\n VERS. 3.0 :\n\x1a~A\n'
