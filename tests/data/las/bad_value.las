~Version information
 VERS.   2.0 : CWLS LOG ASCII STANDARD - VERSION 2.0
 WRAP.    NO : One line per depth step
~Well information
 STRT.M        100.0 : Start depth
 STOP.M        101.0 : Stop depth
 STEP.M         0.25 : Step
 NULL.       -999.25 : Null value
~Curve information
 DEPT.M              : Depth
 GR  .GAPI           : Gamma ray
~A  DEPT     GR
100.00   40.0
100.25   42.0
100.50   4l.0
100.75   46.0
101.00   48.0
