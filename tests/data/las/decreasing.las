~Version information
 VERS.   2.0 : CWLS LOG ASCII STANDARD - VERSION 2.0
 WRAP.    NO : One line per depth step
~Well information
 STRT.M          2.0 : Start depth
 STOP.M          0.0 : Stop depth
 STEP.M        -0.25 : Step
 NULL.       -999.25 : Null value
~Curve information
 DEPT.M              : Depth
 GR  .GAPI           : Gamma ray
 DT  .US/M           : Sonic transit time
~A  DEPT     GR     DT
2.00   50.0  300.0
1.75   52.0  302.0
1.50   54.0  304.0
1.25   53.0  306.0
1.00   51.0  308.0
0.75   49.0  310.0
0.50   47.0  312.0
0.25   45.0  314.0
0.00   43.0  316.0
