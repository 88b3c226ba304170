~Version information
 VERS.   2.0 : CWLS LOG ASCII STANDARD - VERSION 2.0
 WRAP.    NO : One line per depth step
~Well information
 STRT.M        1500.0 : Start depth
 STOP.M        1501.0 : Stop depth
 STEP.M          0.25 : Step
 NULL.        -999.25 : Null value
 WELL.       EXAMPLE2 : Well
~Curve information
 DEPT.M               : Depth
 GR  .GAPI            : Gamma ray, first run
 RT  .OHMM            : Resistivity
 GR  .GAPI            : Gamma ray, second run
~A  DEPT     GR     RT     GR
1500.00   40.0   12.5   41.0
1500.25   42.0   13.5   43.5
1500.50   44.0   14.0   46.0
1500.75   46.0   13.0   48.5
1501.00   48.0   12.0   51.0
