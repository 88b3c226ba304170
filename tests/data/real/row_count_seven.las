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
 DEPT.M                      :  1  DEPTH
 DT  .US/M                   :  2  SONIC TRANSIT TIME
 RHOB.K/M3                   :  3  BULK DENSITY
 NPHI.V/V                    :  4  NEUTRON POROSITY
 SFLU.OHMM                   :  5  RXO RESISTIVITY
 SFLA.OHMM                   :  6  SHALLOW RESISTIVITY
 ILM .OHMM                   :  7  MEDIUM RESISTIVITY
 ILD .OHMM                   :  8  DEEP RESISTIVITY
~A  DEPTH     DT       RHOB     NPHI     SFLU     SFLA      ILM      ILD
100.000   123.450 2550.000    0.450  123.450  123.450  110.200  105.600
100.250   123.450 2550.000    0.450  123.450  123.450  110.200  105.600
