~Version information
 VERS.                              2.0: LAS version 2.0
~Well information
  STRT.M                          99.00: Start depth
  STOP.M                         102.00: Stop depth
  STEP.M                           0.10: Step
~Curve information
 DEPT.M                                : Depth
  GR.API                               : Gamma ray
  RES.OHMM                             : Resistivity
~A  DEPT      GR      RES
99.0 0 1
99.1 10 11
99.2 20 21
99.3 30 31
99.4 40 41
99.5 50 51
99.6 60 61
99.7 70 71
99.8 80 81
99.9 90 91
100.0 100 101
100.1 110 111
100.2 120 121
100.3 130 131
100.4 140 141
100.5 150 151
100.6 160 161
100.7 170 171
100.8 180 181
100.9 190 191
101.0 200 201
101.1 210 211
101.2 220 221
101.3 230 231
101.4 240 241
101.5 250 251
101.6 260 261
101.7 270 271
101.8 280 281
101.9 290 291
102.0 300 301
