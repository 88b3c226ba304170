~Version information
 VERS.   2.0 : CWLS LOG ASCII STANDARD - VERSION 2.0
 WRAP.    NO : One line per depth step
~Well information
 STRT.M       300.00 : Start depth
 STOP.M       301.00 : Stop depth
 STEP.M         0.10 : Step
 NULL.       -999.25 : Null value
 COMP.          ACME : Company
~Curve information
 DEPT.M              : Depth
 GR  .GAPI           : Gamma ray
~Parameter information
 BHT .DEGC      35.5 : Bottom hole temperature
~Other
 Free text that the output keeps as it stands.
~A DEPT          GR
 300.00     10.0000
 300.10     11.0000
 300.20     12.0000
 300.30     13.0000
 300.40     14.0000
 300.50     15.0000
 300.60     16.0000
 300.70     17.0000
 300.80     18.0000
 300.90     19.0000
 301.00     20.0000
