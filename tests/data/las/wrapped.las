~Version information
 VERS.   2.0 : CWLS LOG ASCII STANDARD - VERSION 2.0
 WRAP.   YES : Multiple lines per depth step
~Well information
 STRT.M       910.0 : Start depth
 STOP.M       911.5 : Stop depth
 STEP.M        0.25 : Step
 NULL.      -999.25 : Null value
~Curve information
 DEPT.M             : Depth
 GR  .GAPI          : Gamma ray
 RT  .OHMM          : Resistivity
 RHOB.G/C3          : Bulk density
 NPHI.V/V           : Neutron porosity
 DT  .US/M          : Sonic transit time
~A  DEPT
910.00
  60.0  10.0  2.40
  0.20  280.0
910.25
  62.0  11.0  2.42
  0.21  282.0
# a comment among the wrapped lines
910.50
  64.0  12.0  2.44
  0.22  284.0
910.75
  66.0  -999.25  2.46
  0.23  286.0
911.00
  68.0  14.0  2.48
  0.24  288.0
911.25
  70.0  15.0  2.50
  0.25  290.0
911.50
  72.0  16.0  2.52
  0.26  292.0
