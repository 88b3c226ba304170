~VERSION INFORMATION
 VERS.                  2.0:   CWLS LOG ASCII STANDARD -VERSION 2.0
 WRAP.                  NO:   ONE LINE PER DEPTH STEP
~WELL INFORMATION BLOCK
 STRT.M          100.0000:   START DEPTH
	STOP.M	100.7500:	STOP DEPTH
STEP.M 0.2500: STEP
  STRTTIME.        12:00:00:   START TIME
STEPS.                   4:   NUMBER OF STEPS
 NULL.           -999.2500:   NULL VALUE
~CURVE INFORMATION
#MNEM.UNIT      API CODE      CURVE DESCRIPTION
#---------    -------------   ------------------------------
 DEPT.M                      :  1  DEPTH
 GR  .GAPI                   :  2  GAMMA RAY
~PARAMETER INFORMATION
  STEP.CM           5.0000:   TOOL STEP
GDEPT  .M         3456.5000:   GAUGE DEPTH
DFD    .KG/M3     1000.0000:   MUD WEIGHT
~A  DEPTH     GR
100.000    45.120
100.250    47.500
100.500    51.000
100.750    49.250
