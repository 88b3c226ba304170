~Version information
 VERS.   2.0 : CWLS LOG ASCII STANDARD - VERSION 2.0
 WRAP.    NO : One line per depth step
~Well information
 WELL.      EXAMPLE3 : Well
~Curve information
 DEPT.M              : Depth
 GR  .GAPI           : Gamma ray
~A  DEPT     GR
50.0   1.0
50.5   2.0
51.0   3.0
51.5   4.0
52.0   5.0
