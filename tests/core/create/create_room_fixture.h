#pragma once
// A small catalogue of both families for the create-room tests.
#include "core/content/catalogue.h"
#include "core/games/game_profile.h"
#include "support/recording_prompts.h"

namespace qorsa::test {

// Game 1 "F1 2002" (mods 12 "F1 2002" with class 121, 1 "GTR" with classes 11 and 12),
// game 2 "XRL" (mod 9), game 4 "Racing Simulation 3" (mod 3 "RS3", class 31).
// Tracks of game 1, by name: "adelaide" 102 (40 laps), "Monza" 103 (53), "Zandvoort" 101 (60).
inline content::Catalogue CreateRoomCatalogue() {
    content::CatalogueTexts texts;
    texts.games = "1,F1 2002;\n2,XRL;\n4,Racing Simulation 3;";
    texts.mods = "12,1,F1 2002,,,,;\n1,1,GTR,,,,;\n9,2,XRL,,,,;\n3,4,RS3,,,,;";
    texts.classes = "121,12,F1 2002;\n11,1,GT;\n12,1,N-GT;\n91,9,XRL;\n31,3,RS3;";
    texts.vehicles = "1201,12,121,A,F,t,f,,,,h;\n101,1,11,B,F,t,f,,,,h;\n105,1,12,C,F,t,f,,,,h;\n"
                     "901,9,91,D,F,t,f,,,,h;\n1,3,31,E,F,t,f,,,,h;";
    texts.tracks = "101,1,Zandvoort,Zandvoort02;\n102,1,adelaide,Adelaide02;\n103,1,Monza,MONZA;\n"
                   "201,2,Oval,XrlOval;\n401,4,Rs3 Monza,Rs3Monza;";
    texts.gameText = "TRACK_SETTINGS\r\n{\r\n"
                     "  Zandvoort02\r\n  {\r\n    RaceLaps = 60\r\n  }\r\n"
                     "  Adelaide02\r\n  {\r\n    RaceLaps = 40\r\n  }\r\n"
                     "  MONZA\r\n  {\r\n    RaceLaps = 53\r\n  }\r\n"
                     "  XrlOval\r\n  {\r\n    RaceLaps = 20\r\n  }\r\n"
                     "  Rs3Monza\r\n  {\r\n    RaceLaps = 10\r\n  }\r\n}\r\n";
    test_support::RecordingPrompts quiet;
    return content::Catalogue::FromTexts(texts, quiet);
}

inline games::GameProfile Profile(std::map<std::int32_t, std::int32_t> cars) {
    return {"c:\\Games\\F1 2002", "Player", std::move(cars)};
}

} // namespace qorsa::test
