~Version information
 VERS.   2.0 : LAS version 2.0
 WRAP.   YES : wrapped
~Well information
 STRT.FT       10.0 : start
 STOP.FT       11.0 : stop
 STEP.FT        0.5 : step
 COMP.   ACME : company
~Curve information
 DEPT.FT      : depth
 GR.API       : gamma
 RT.OHMM      : res
~Parameter information
 BHT.DEGC  35.5 : temperature
~Other
 free text
~A  DEPT GR RT
10.0
 1 2
10.5
 3 4
11.0
 5 6
