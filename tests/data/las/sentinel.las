~Version information
 VERS.   2.0 : CWLS LOG ASCII STANDARD - VERSION 2.0
 WRAP.    NO : One line per depth step
~Well information
 STRT.M         0.0 : Start depth
 STOP.M        29.0 : Stop depth
 STEP.M         1.0 : Step
 NULL.      -999.25 : Null value
~Curve information
 DEPT.M             : Depth
 GR  .GAPI          : Gamma ray, -9999 where the tool had no reading
 RT  .OHMM          : Resistivity
~A  DEPT     GR     RT
0.0  40.0  10.5
1.0  -9999  11.5
2.0  42.0  12.5
3.0  43.0  13.5
4.0  -9999  10.5
5.0  45.0  11.5
6.0  46.0  12.5
7.0  -9999  13.5
8.0  48.0  10.5
9.0  49.0  11.5
10.0  -9999  12.5
11.0  51.0  13.5
12.0  52.0  10.5
13.0  -9999  11.5
14.0  54.0  12.5
15.0  55.0  13.5
16.0  -9999  10.5
17.0  57.0  11.5
18.0  58.0  12.5
19.0  -9999  13.5
20.0  60.0  10.5
21.0  61.0  11.5
22.0  -9999  12.5
23.0  63.0  13.5
24.0  64.0  10.5
25.0  -9999  11.5
26.0  66.0  12.5
27.0  67.0  13.5
28.0  -9999  10.5
29.0  69.0  11.5
