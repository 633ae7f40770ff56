// F1 2002 - game database (QORSA sample installation)
GAME_SETTINGS
{
  QualifyLaps = 12
  PracticeMinutes = 30
  WarmupMinutes = 5
  RaceDistancePercent = 100
}
