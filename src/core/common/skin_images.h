#pragma once
// The skin's images by name. A number is the image's file name in res/skin; a button is drawn from
// three images, its faces.
namespace qorsa::common {

struct SkinFaces {
    int normal = 0;
    int pressed = 0;
    int hover = 0;

    bool operator==(const SkinFaces&) const = default;
};

namespace skin {

inline constexpr int kProgramIcon = 128;
inline constexpr int kBrowserBack = 206;
inline constexpr int kBrowserForward = 207;
// The member list's readiness icons follow this one, one per state.
inline constexpr int kFirstReadyIcon = 9300;

// Every window's frame.
inline constexpr SkinFaces kWindowIcon{1103, 1103, 1103};
inline constexpr SkinFaces kClose{1105, 1109, 1108};
inline constexpr SkinFaces kOptions{1143, 1141, 1142};
inline constexpr SkinFaces kGrip{1172, 1172, 1172};
// The main window's frame.
inline constexpr SkinFaces kMinimise{1117, 1116, 1115};
inline constexpr SkinFaces kZoom{1123, 1122, 1121};
inline constexpr SkinFaces kUnzoom{1124, 1125, 1126};
inline constexpr SkinFaces kHideToTray{1118, 1119, 1120};
// The menu and its panel buttons.
inline constexpr SkinFaces kMenu{240, 1127, 1128};
inline constexpr SkinFaces kGameProfiles{241, 249, 1193};
inline constexpr SkinFaces kMainChat{1130, 244, 1188};
inline constexpr SkinFaces kDriversOnline{1131, 246, 1190};
inline constexpr SkinFaces kOpenRooms{1132, 250, 1194};
inline constexpr SkinFaces kTeams{1133, 251, 1195};
inline constexpr SkinFaces kForums{1135, 247, 1191};
inline constexpr SkinFaces kDownloads{1136, 245, 1189};
inline constexpr SkinFaces kWebBrowser{1137, 243, 1196};
inline constexpr SkinFaces kHelpGuide{1134, 248, 1192};
// Chat inputs.
inline constexpr SkinFaces kBold{1140, 1138, 1139};
inline constexpr SkinFaces kItalic{1146, 1145, 1144};
inline constexpr SkinFaces kInsert{1149, 1147, 1148};
// Rooms.
inline constexpr SkinFaces kLaunchGame{1161, 1159, 1160};
inline constexpr SkinFaces kConnect{1168, 1150, 1151};
inline constexpr SkinFaces kRoomDrivers{1178, 1176, 1177};
inline constexpr SkinFaces kKick{9001, 9002, 9003};
inline constexpr SkinFaces kAccept{1107, 1111, 1110};
// The browser.
inline constexpr SkinFaces kFavourites{1185, 1186, 1187};
inline constexpr SkinFaces kAddFavourite{1184, 1182, 1183};

} // namespace skin
} // namespace qorsa::common
