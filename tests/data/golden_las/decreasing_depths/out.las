~Version information
 VERS.   2.0 : CWLS LOG ASCII STANDARD - VERSION 2.0
 WRAP.    NO : One line per depth step
~Well information
 STRT.M         2.00 : Start depth
 STOP.M         0.00 : Stop depth
 STEP.M        -0.25 : Step
 NULL.       -999.25 : Null value
~Curve information
 DEPT.M              : Depth
 GR  .GAPI           : Gamma ray
 DT  .US/M           : Sonic transit time
~A DEPT          GR          DT
   2.00     50.0000    300.0000
   1.75     52.0000    302.0000
   1.50     54.0000    304.0000
   1.25     53.0000    306.0000
   1.00     51.0000    308.0000
   0.75     49.0000    310.0000
   0.50     47.0000    312.0000
   0.25     45.0000    314.0000
   0.00     43.0000    316.0000
