~Version information
 VERS.   2.0 : LAS version 2.0
 WRAP.    NO : wrapped
~Well information
 STRT.FT      10.00 : start
 STOP.FT      11.00 : stop
 STEP.FT       0.50 : step
 COMP.   ACME : company
 NULL.                 -999.25 : Null value (none in the input; -999.25 taken)
~Curve information
 DEPT.FT      : depth
 RT.OHMM      : res
~Parameter information
 BHT.DEGC  35.5 : temperature
~Other
 free text
~A DEPT          RT
  10.00      2.0000
  10.50      4.0000
  11.00      6.0000
