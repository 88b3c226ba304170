~Version information
 VERS.   2.0 : CWLS LOG ASCII STANDARD - VERSION 2.0
 WRAP.    NO : One line per depth step
~Well information
 WELL.      EXAMPLE3 : Well
 STRT.M                  50.00 : START DEPTH
 STOP.M                  52.00 : STOP DEPTH
 STEP.M                   0.50 : STEP
 NULL.                 -999.25 : Null value (none in the input; -999.25 taken)
~Curve information
 DEPT.M              : Depth
 GR  .GAPI           : Gamma ray
~A DEPT          GR
  50.00      1.0000
  50.50      2.0000
  51.00      3.0000
  51.50      4.0000
  52.00      5.0000
