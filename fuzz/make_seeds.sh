#!/usr/bin/env bash
# fuzz/make_seeds.sh: cuts the seed inputs of every fuzzer from the golden
# fixtures into fuzz/corpus/<name>/seed-*, in each fuzzer's input layout. The
# seeds are kept in the repository; run this again only when a layout or the
# fixtures change. Inputs kept there for a crash they once caused are other
# files of the same folders, which this leaves alone.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
golden="$here/../testdata/golden"
corpus="$here/corpus"

# Two bytes, least significant first.
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8)))"; }
size() { stat -c %s "$1"; }

fresh() {
  mkdir -p "$corpus/$1"
  rm -f "$corpus/$1"/seed-*
}

# expr_fuzz: the key and condition expressions the golden index files store.
fresh expr_fuzz
for ntx in "$golden"/{cp437,cp852,long}/*.NTX; do
  for at in 22 282; do
    text=$(dd if="$ntx" bs=1 skip=$at count=256 status=none | tr -d '\0')
    [ -n "$text" ] || continue
    name=$(printf %s "$text" | md5sum | cut -c1-12)
    printf %s "$text" >"$corpus/expr_fuzz/seed-$name"
  done
done

# ntx_fuzz: the small golden index files as they stand, each content once.
fresh ntx_fuzz
for ntx in "$golden"/{cp437,cp852,fpt,long}/*.NTX; do
  cp "$ntx" "$corpus/ntx_fuzz/seed-$(basename "$ntx" .NTX)-$(md5sum <"$ntx" | cut -c1-8)"
done

# dbf_fuzz: table length, what to do (bit 0 write the fields back, bit 1
# pack), the table, its memo.
fresh dbf_fuzz
dbf_seed() {  # NAME FLAGS TABLE [MEMO]
  local out="$corpus/dbf_fuzz/seed-$1"
  { le16 "$(size "$3")"; printf "\\x$2"; cat "$3"; [ -z "${4:-}" ] || cat "$4"; } >"$out"
}
dbf_seed cp437 03 "$golden/cp437/KUPCI.DBF" "$golden/cp437/KUPCI.DBT"
dbf_seed cp852 00 "$golden/cp852/KUPCI.DBF" "$golden/cp852/KUPCI.DBT"
dbf_seed fpt 03 "$golden/fpt/KUPCI.DBF" "$golden/fpt/KUPCI.FPT"
dbf_seed long 01 "$golden/long/DUGI.DBF"

# convert_fuzz: table length, memo length, the job's choices (bit 0 target
# 437, bit 1 memo fields only, bit 2 no pack, bit 3 no reindex), the table,
# its memo, one index file.
fresh convert_fuzz
convert_seed() {  # NAME CHOICES TABLE MEMO INDEX
  local out="$corpus/convert_fuzz/seed-$1"
  local memo_size=0
  [ -z "$4" ] || memo_size=$(size "$4")
  { le16 "$(size "$3")"; le16 "$memo_size"; printf "\\x$2"; cat "$3"; [ -z "$4" ] || cat "$4"; cat "$5"; } >"$out"
}
convert_seed cp437-to852 00 "$golden/cp437/KUPCI.DBF" "$golden/cp437/KUPCI.DBT" "$golden/cp437/KUPCI_NA.NTX"
convert_seed cp437-condition 08 "$golden/cp437/KUPCI.DBF" "$golden/cp437/KUPCI.DBT" "$golden/cp437/KUPCI_FO.NTX"
convert_seed cp852-to437 01 "$golden/cp852/KUPCI.DBF" "$golden/cp852/KUPCI.DBT" "$golden/cp852/KUPCI_YU.NTX"
convert_seed fpt-memo-only 02 "$golden/fpt/KUPCI.DBF" "$golden/fpt/KUPCI.FPT" "$golden/fpt/KUPCI_NA.NTX"
convert_seed long-unpacked 04 "$golden/long/DUGI.DBF" "" "$golden/long/DUGI_SU.NTX"
