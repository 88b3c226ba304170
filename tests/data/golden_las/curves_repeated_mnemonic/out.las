~Version information
 VERS.   2.0 : CWLS LOG ASCII STANDARD - VERSION 2.0
 WRAP.    NO : One line per depth step
~Well information
 STRT.M       1500.00 : Start depth
 STOP.M       1501.00 : Stop depth
 STEP.M          0.25 : Step
 NULL.        -999.25 : Null value
 WELL.       EXAMPLE2 : Well
~Curve information
 DEPT.M               : Depth
 GR  .GAPI            : Gamma ray, second run
 RT  .OHMM            : Resistivity
~A DEPT        GR:2          RT
1500.00     41.0000     12.5000
1500.25     43.5000     13.5000
1500.50     46.0000     14.0000
1500.75     48.5000     13.0000
1501.00     51.0000     12.0000
