~Version information
 VERS.   2.0 : CWLS LOG ASCII STANDARD - VERSION 2.0
 WRAP.    NO : One line per depth step
~Well information
 STRT.M        100.0 : Start depth
 STOP.M        102.0 : Stop depth
 STEP.M         0.25 : Step
 NULL.       -999.25 : Null value
~Curve information
 DEPT.M              : Depth
 GR  .GAPI           : Gamma ray
 RT  .OHMM           : Resistivity
~A  DEPT     GR     RT
100.00    40.0  -999.25
100.25    44.0     10.0
100.50  -999.25    12.0
100.75    48.0  -999.25
101.00  -999.25  -999.25
101.25  -999.25  -999.25
101.50    56.0     20.0
101.75    58.0  -999.25
102.00    60.0     24.0
