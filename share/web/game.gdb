// QORSA sample game database, text copy
GAME_SETTINGS
{
  QualifyLaps = 12
  PracticeMinutes = 30
  WarmupMinutes = 5
  RaceDistancePercent = 100
}

TRACK_SETTINGS
{
  Melbourne02
  {
    TrackName = Melbourne - Albert Park
    RaceLaps = 58
    GridSize = 22
  }
  Sepang02
  {
    TrackName = Sepang
    RaceLaps = 56
    GridSize = 22
  }
  Interlagos02
  {
    TrackName = Interlagos
    RaceLaps = 71
    GridSize = 22
  }
  Imola02
  {
    TrackName = Imola
    RaceLaps = 62
    GridSize = 22
  }
  Barcelona02
  {
    TrackName = Barcelona - Catalunya
    RaceLaps = 65
    GridSize = 22
  }
  A1Ring02
  {
    TrackName = A1-Ring
    RaceLaps = 71
    GridSize = 22
  }
  Monaco02
  {
    TrackName = Monaco
    RaceLaps = 78
    GridSize = 22
  }
  Montreal02
  {
    TrackName = Montreal
    RaceLaps = 70
    GridSize = 22
  }
  Nurburgring02
  {
    TrackName = Nurburgring
    RaceLaps = 60
    GridSize = 22
  }
  Silverstone02
  {
    TrackName = Silverstone
    RaceLaps = 60
    GridSize = 22
  }
  MagnyCours02
  {
    TrackName = Magny-Cours
    RaceLaps = 72
    GridSize = 22
  }
  Hockenheim02
  {
    TrackName = Hockenheim
    RaceLaps = 67
    GridSize = 22
  }
  Hungaroring02
  {
    TrackName = Hungaroring
    RaceLaps = 77
    GridSize = 22
  }
  Spa02
  {
    TrackName = Spa-Francorchamps
    RaceLaps = 44
    GridSize = 22
  }
  Monza02
  {
    TrackName = Monza
    RaceLaps = 53
    GridSize = 22
  }
  Indianapolis02
  {
    TrackName = Indianapolis
    RaceLaps = 73
    GridSize = 22
  }
  Suzuka02
  {
    TrackName = Suzuka
    RaceLaps = 53
    GridSize = 22
  }
  XrlOval
  {
    TrackName = XRL Oval
    RaceLaps = 80
    GridSize = 22
  }
  XrlValley
  {
    TrackName = XRL Valley
    RaceLaps = 40
    GridSize = 22
  }
  XrlHarbour
  {
    TrackName = XRL Harbour
    RaceLaps = 45
    GridSize = 22
  }
  XrlDesert
  {
    TrackName = XRL Desert
    RaceLaps = 35
    GridSize = 22
  }
  Interlagos95
  {
    TrackName = Interlagos 1995
    RaceLaps = 71
    GridSize = 22
  }
  Aida95
  {
    TrackName = Aida
    RaceLaps = 83
    GridSize = 22
  }
  Imola95
  {
    TrackName = Imola 1995
    RaceLaps = 63
    GridSize = 22
  }
  Estoril95
  {
    TrackName = Estoril
    RaceLaps = 71
    GridSize = 22
  }
  Hockenheim95
  {
    TrackName = Hockenheim 1995
    RaceLaps = 45
    GridSize = 22
  }
  Spa95
  {
    TrackName = Spa 1995
    RaceLaps = 44
    GridSize = 22
  }
  Suzuka95
  {
    TrackName = Suzuka 1995
    RaceLaps = 53
    GridSize = 22
  }
  Adelaide95
  {
    TrackName = Adelaide
    RaceLaps = 81
    GridSize = 22
  }
  Rs3Monza
  {
    TrackName = Monza (RS3)
    RaceLaps = 10
    GridSize = 22
  }
  Rs3Magny
  {
    TrackName = Magny-Cours (RS3)
    RaceLaps = 10
    GridSize = 22
  }
  Rs3Barcelona
  {
    TrackName = Barcelona (RS3)
    RaceLaps = 10
    GridSize = 22
  }
  Rs3Hockenheim
  {
    TrackName = Hockenheim (RS3)
    RaceLaps = 10
    GridSize = 22
  }
  F1rcMelbourne
  {
    TrackName = Melbourne 2000
    RaceLaps = 58
    GridSize = 22
  }
  F1rcInterlagos
  {
    TrackName = Interlagos 2000
    RaceLaps = 71
    GridSize = 22
  }
  F1rcImola
  {
    TrackName = Imola 2000
    RaceLaps = 62
    GridSize = 22
  }
  F1rcSilverstone
  {
    TrackName = Silverstone 2000
    RaceLaps = 60
    GridSize = 22
  }
}

CIRCUIT_SETTINGS_FOLDER_CREATE_ACTIONS
{
  Melbourne02
  {
    FolderName = Melbourne
    CreateAction = COPY_DEFAULTS
  }
  Sepang02
  {
    FolderName = Sepang
    CreateAction = COPY_DEFAULTS
  }
  Interlagos02
  {
    FolderName = Interlagos
    CreateAction = COPY_DEFAULTS
  }
  Imola02
  {
    FolderName = Imola
    CreateAction = COPY_DEFAULTS
  }
  Barcelona02
  {
    FolderName = Barcelona
    CreateAction = COPY_DEFAULTS
  }
  A1Ring02
  {
    FolderName = A1Ring
    CreateAction = COPY_DEFAULTS
  }
  Monaco02
  {
    FolderName = Monaco
    CreateAction = COPY_DEFAULTS
  }
  Montreal02
  {
    FolderName = Montreal
    CreateAction = COPY_DEFAULTS
  }
  Nurburgring02
  {
    FolderName = Nurburgring
    CreateAction = COPY_DEFAULTS
  }
  Silverstone02
  {
    FolderName = Silverstone
    CreateAction = COPY_DEFAULTS
  }
  MagnyCours02
  {
    FolderName = MagnyCours
    CreateAction = COPY_DEFAULTS
  }
  Hockenheim02
  {
    FolderName = Hockenheim
    CreateAction = COPY_DEFAULTS
  }
  Hungaroring02
  {
    FolderName = Hungaroring
    CreateAction = COPY_DEFAULTS
  }
  Spa02
  {
    FolderName = Spa
    CreateAction = COPY_DEFAULTS
  }
  Monza02
  {
    FolderName = Monza
    CreateAction = COPY_DEFAULTS
  }
  Indianapolis02
  {
    FolderName = Indianapolis
    CreateAction = COPY_DEFAULTS
  }
  Suzuka02
  {
    FolderName = Suzuka
    CreateAction = COPY_DEFAULTS
  }
  XrlOval
  {
    FolderName = XrlOval
    CreateAction = COPY_DEFAULTS
  }
  XrlValley
  {
    FolderName = XrlValley
    CreateAction = COPY_DEFAULTS
  }
  XrlHarbour
  {
    FolderName = XrlHarbour
    CreateAction = COPY_DEFAULTS
  }
  XrlDesert
  {
    FolderName = XrlDesert
    CreateAction = COPY_DEFAULTS
  }
  Interlagos95
  {
    FolderName = Interlagos95
    CreateAction = COPY_DEFAULTS
  }
  Aida95
  {
    FolderName = Aida
    CreateAction = COPY_DEFAULTS
  }
  Imola95
  {
    FolderName = Imola95
    CreateAction = COPY_DEFAULTS
  }
  Estoril95
  {
    FolderName = Estoril
    CreateAction = COPY_DEFAULTS
  }
  Hockenheim95
  {
    FolderName = Hockenheim95
    CreateAction = COPY_DEFAULTS
  }
  Spa95
  {
    FolderName = Spa95
    CreateAction = COPY_DEFAULTS
  }
  Suzuka95
  {
    FolderName = Suzuka95
    CreateAction = COPY_DEFAULTS
  }
  Adelaide95
  {
    FolderName = Adelaide
    CreateAction = COPY_DEFAULTS
  }
  Rs3Monza
  {
    FolderName = 1
    CreateAction = COPY_DEFAULTS
  }
  Rs3Magny
  {
    FolderName = 2
    CreateAction = COPY_DEFAULTS
  }
  Rs3Barcelona
  {
    FolderName = 3
    CreateAction = COPY_DEFAULTS
  }
  Rs3Hockenheim
  {
    FolderName = 4
    CreateAction = COPY_DEFAULTS
  }
  F1rcMelbourne
  {
    FolderName = 1
    CreateAction = COPY_DEFAULTS
  }
  F1rcInterlagos
  {
    FolderName = 2
    CreateAction = COPY_DEFAULTS
  }
  F1rcImola
  {
    FolderName = 3
    CreateAction = COPY_DEFAULTS
  }
  F1rcSilverstone
  {
    FolderName = 4
    CreateAction = COPY_DEFAULTS
  }
}
