~VERSION INFORMATION
 VERS.                  2.0:   CWLS LOG ASCII STANDARD -VERSION 2.0
 WRAP.                  NO:   ONE LINE PER DEPTH STEP
~WELL INFORMATION BLOCK
#MNEM.UNIT       DATA TYPE    INFORMATION
#---------    -------------   ------------------------------
 STRT.M          100.0000:   START DEPTH
 STOP.M          100.7500:   STOP DEPTH
 STEP.M            0.2500:   STEP
 NULL.           -999.2500:   NULL VALUE
 COMP.             COMPANY:   ANY OIL COMPANY LTD.
~CURVE INFORMATION
#MNEM.UNIT      API CODE      CURVE DESCRIPTION
DEPTH.M                      :  1  DEPTH
#  gamma ray of the second run
GR   .GAPI                   :  2  GAMMA RAY
RHOB .K/M3                   :  3  BULK DENSITY
~A  DEPTH     GR       RHOB
100.000    45.120  2550.000
100.250    47.500  2551.000
100.500    51.000  2552.000
100.750    49.250  2553.000
