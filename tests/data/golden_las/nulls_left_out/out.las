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
 100.00     40.0000     -999.25
 100.50     44.0000     11.0000
 101.00     48.0000     -999.25
 101.50     56.0000     20.0000
 102.00     59.0000     24.0000
