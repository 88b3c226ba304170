~Version information
 VERS.   2.0 : CWLS LOG ASCII STANDARD - VERSION 2.0
 WRAP.    NO : One line per depth step
~Well information
 STRT.M       100.00 : Start depth
 STOP.M       102.00 : Stop depth
 STEP.M         0.50 : Step
 NULL.       -999.25 : Null value
~Curve information
 DEPT.M              : Depth
 GR  .GAPI           : Gamma ray
 RT  .OHMM           : Resistivity
~A DEPT          GR          RT
 100.00     40.0000   -999.2500
 100.50   -477.6250     11.0000
 101.00   -475.6250   -999.2500
 101.50   -471.6250   -489.6250
 102.00     59.0000   -487.6250
