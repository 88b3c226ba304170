~Version information
 VERS.   2.0 : CWLS LOG ASCII STANDARD - VERSION 2.0
 WRAP.    NO : One line per depth step
~Well information
 STRT.M        300.0 : Start depth
 STOP.M        301.0 : Stop depth
 STEP.M          0.1 : Step
 NULL.       -999.25 : Null value
 COMP.          ACME : Company
~Curve information
 DEPT.M              : Depth
 GR  .GAPI           : Gamma ray
~Parameter information
 BHT .DEGC      35.5 : Bottom hole temperature
~Other
 Free text that the output keeps as it stands.
~A  DEPT     GR
300.0   10.0
300.1   11.0
300.2   12.0
300.3   13.0
300.4   14.0
300.5   15.0
300.6   16.0
300.7   17.0
300.8   18.0
300.9   19.0
301.0   20.0
