~Version information
 VERS.                              2.0: LAS version 2.0
 WRAP.                               NO: One line per depth step
~Well information
  STRT.M                         300.00: Start depth
  STOP.M                         450.00: Stop depth
  STEP.M                           0.20: Step
  NULL.                         -999.25: Null value
  DATE.                        12.03.96: Date
  METD.                          METHOD: W P N
~Curve information
 DEPT.M                                : Глубина
  W                                    : 1
  P                                    : 2
  N                                    : 3
~A DEPTH.M         W        P        N
