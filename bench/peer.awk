# The peer a user would write instead of lasmean: the same windowed averaging
# and resampling in awk. Header lines are copied; each window of nwin rows
# gives its mean at the window's centre and every output step below it.
#   mawk -v hbeg=START -v hend=END -v kp=CURVES -v hwin=INTERVAL -v dhh=STEP -v hstin=INPUT_STEP -f peer.awk IN > OUT
BEGIN {
  nwin = int(hwin / hstin + 1e-9); if (nwin < 1) nwin = 1
  mash = int(hwin / dhh + 1e-9); if (mash < 1) mash = 1
  hint = (hwin > hstin) ? hbeg - hwin / 2 : hbeg
  n = 0; data = 0
}
!data {
  if ($0 ~ /^~A/) { data = 1 }
  printf "%s\n", $0
  next
}
{
  d = $1 + 0
  if (d > hend + dhh) exit
  if (n == 0 && d < hint - dhh * 0.1) next
  for (c = 1; c <= kp; c++) s[c] += $(c + 1)
  n++
  if (n == nwin) {
    hout = (hwin != hstin) ? hint + hwin / 2 : hint
    for (m = 0; m < mash; m++) {
      if (m > 0 && hout > hend + dhh / 2) break
      line = sprintf("%10.2f", hout)
      for (c = 1; c <= kp; c++) line = line sprintf(" %10.4f", s[c] / nwin)
      printf "%s\r\n", line
      hout += dhh
    }
    for (c = 1; c <= kp; c++) s[c] = 0
    n = 0
    hint += hwin
  }
}
