~Version information
 VERS.   2.0 : CWLS LOG ASCII STANDARD - VERSION 2.0
 WRAP.    NO : One line per depth step
~Well information
 STRT.M        0.00 : Start depth
 STOP.M       25.00 : Stop depth
 STEP.M        5.00 : Step
 NULL.      -999.25 : Null value
~Curve information
 DEPT.M             : Depth
 GR  .GAPI          : Gamma ray, -9999 where the tool had no reading
 RT  .OHMM          : Resistivity
~A DEPT          GR          RT
   0.00  -3305.6667     11.5000
   5.00  -3972.8000     12.3000
  10.00  -1959.8000     11.7000
  15.00  -3966.4000     11.9000
  20.00  -3963.8000     12.1000
  25.00  -1947.8000     12.3000
