~Version information
 VERS.   2.0 : CWLS LOG ASCII STANDARD - VERSION 2.0
 WRAP.    NO : Multiple lines per depth step
~Well information
 STRT.M      910.00 : Start depth
 STOP.M      911.50 : Stop depth
 STEP.M        0.25 : Step
 NULL.      -999.25 : Null value
~Curve information
 DEPT.M             : Depth
 GR  .GAPI          : Gamma ray
 RT  .OHMM          : Resistivity
 RHOB.G/C3          : Bulk density
 NPHI.V/V           : Neutron porosity
 DT  .US/M          : Sonic transit time
~A DEPT          GR          RT        RHOB        NPHI          DT
 910.00     60.0000     10.0000      2.4000      0.2000    280.0000
 910.25     62.0000     11.0000      2.4200      0.2100    282.0000
 910.50     64.0000     12.0000      2.4400      0.2200    284.0000
 910.75     66.0000     -999.25      2.4600      0.2300    286.0000
 911.00     68.0000     14.0000      2.4800      0.2400    288.0000
 911.25     70.0000     15.0000      2.5000      0.2500    290.0000
 911.50     72.0000     16.0000      2.5200      0.2600    292.0000
