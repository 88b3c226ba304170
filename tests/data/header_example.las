~Version information
 VERS.                              2.0: LAS version 2.0
 WRAP.                               NO: One line per depth step
~Well information
  STRT.M                         295.00: Start depth
  STOP.M                         800.00: Stop depth
  STEP.M                           0.10: Step
  NULL.                         -999.25: Null value
  DATE.                        12.03.96: Date
  METD.                              GR: Method
~Curve information
 DEPT.M                                : Depth
  WOB.T                                : Weight on bit
  ROP.M/H                              : Rate of penetration
  GAS.%                                : Total gas
~A  DEPT      WOB      ROP      GAS
